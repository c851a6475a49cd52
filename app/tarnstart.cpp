// The entry of the one executable: without arguments it is the graphical
// application, with a command name one of the eleven command tools.

#include "core/Store.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "index/build_tables/build_tables.h"
#include "index/diff_index.h"
#include "index/sources/do_brenmoor.h"
#include "index/sources/do_buffalo.h"
#include "index/sources/do_dunthorpe.h"
#include "index/sources/do_extractedindex.h"
#include "index/sources/do_orvalle.h"
#include "index/sources/do_skrivarna.h"
#include "index/sources/do_stompbox.h"
#include "index/sources/do_user.h"
#include "index/sources/do_velk.h"
#include "resources/tw_resources_rc.h"
#include "shell/tarnwick_qt.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using ToolMain = int (*)(const QStringList &);
using ConverterMain = void (*)(const QStringList &);

struct Command {
    const char16_t *name;
    ToolMain tool;           // build_tables and diff_index
    ConverterMain converter; // the nine converters
    const char16_t *folder;  // the converter's folder under Index-Sources
};

// The command table. A name matches as a whole, case-sensitive string.
constexpr std::array<Command, 11> command_table = {{
    {u"build_tables", &build_tables::main, nullptr, nullptr},
    {u"diff_index", &diff_index::main, nullptr, nullptr},
    {u"do_orvalle", nullptr, &do_orvalle::main, u"Orvalle"},
    {u"do_buffalo", nullptr, &do_buffalo::main, u"Buffalo"},
    {u"do_extractedindex", nullptr, &do_extractedindex::main, u"ExtractedIndex"},
    {u"do_brenmoor", nullptr, &do_brenmoor::main, u"Brenmoor"},
    {u"do_dunthorpe", nullptr, &do_dunthorpe::main, u"Dunthorpe"},
    {u"do_velk", nullptr, &do_velk::main, u"Velk"},
    {u"do_skrivarna", nullptr, &do_skrivarna::main, u"Skrivarna"},
    {u"do_stompbox", nullptr, &do_stompbox::main, u"StompBox"},
    {u"do_user", nullptr, &do_user::main, u"User"},
}};

// Runs one converter with its source's folder as the working directory and gives
// the status of its run: 0 when it ran through, 1 when it failed or asked to end
// the process with a non-zero status. The previous working directory is restored
// however the run ends.
class myPrep {
public:
    explicit myPrep(const QString &folder)
    {
        m_previous = QDir::currentPath();
        const QString path =
            tw_constants::package_data_directory() % u'/' % u"Index-Sources"_s % u'/' % folder;
        if (!QDir::setCurrent(path))
            throw TracedError(u"Cannot enter the converter folder '"_s % path % u"'"_s);
    }
    ~myPrep() { QDir::setCurrent(m_previous); }
    myPrep(const myPrep &) = delete;
    myPrep &operator=(const myPrep &) = delete;

    static int run(ConverterMain converter, const QStringList &args)
    {
        try {
            converter(args);
            return 0;
        } catch (const ExitRequest &request) {
            return request.status == 0 ? 0 : 1;
        } catch (const std::exception &e) {
            // A failure inside a converter is never silent; a converter that printed
            // its own line ends with an ExitRequest instead and gets no second line.
            tw_io::print_lines(stderr, {tw_errors::error_line(e)});
            return 1;
        }
    }

private:
    QString m_previous;
};

int dispatch(int argc, char **argv)
{
    if (argc <= 1)
        return tarnwick_qt::main(argc, argv);

    // The tool sees the argument list without the executable's path.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString &name = args.first();

    const Command *command = nullptr;
    for (const Command &row : command_table) {
        if (name == QString::fromUtf16(row.name))
            command = &row;
    }
    if (!command) {
        tw_io::print_lines(stdout, {u"ERROR: Unexpected command '"_s % name % u"' in tarnstart"_s});
        return 1;
    }

    // A command run makes only a core application: a GUI one aborts without a display.
    QCoreApplication app(argc, argv);
    tw_resources_rc::init();

    if (command->tool)
        return command->tool(args);
    // The converter runs in its source's folder: directories given relative to the
    // caller's working directory must be made absolute before it changes.
    for (qsizetype i = 1; i < std::min<qsizetype>(args.size(), 3); ++i)
        args[i] = QDir(args[i]).absolutePath();
    myPrep prep(QString::fromUtf16(command->folder));
    return myPrep::run(command->converter, args);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return dispatch(argc, argv);
    } catch (const ExitRequest &request) {
        return request.status;
    } catch (const std::exception &e) {
        tw_io::print_lines(stderr, tw_errors::guard_lines(e));
        // A run that failed must not look like a success to the program or the shell
        // that started it: a tool, and the start too, whose fatal errors (a broken
        // configuration file, a setting that is missing) all end here.
        return 1;
    }
}
