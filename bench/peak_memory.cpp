// Runs a command as a child and writes its peak resident memory, in KiB, to a file:
// the converter benchmark's memory figure. The child's exit status is passed on, so
// that a failing converter still reads as failed.
//
//   peak_memory --out FILE PROGRAM [ARGS...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 4 || std::strcmp(argv[1], "--out") != 0) {
        std::fputs("usage: peak_memory --out FILE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("peak_memory: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        std::perror("peak_memory: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("peak_memory: wait4");
        return 2;
    }
    if (FILE *out = std::fopen(argv[2], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
