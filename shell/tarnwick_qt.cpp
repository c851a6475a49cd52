#include "shell/tarnwick_qt.h"

#include <cstdio>

namespace tarnwick_qt {

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    std::fputs("tarnwick_qt: the graphical application is not built yet.\n"
               "The command tools are: build_tables, diff_index, do_orvalle, do_buffalo,\n"
               "do_extractedindex, do_brenmoor, do_dunthorpe, do_velk, do_skrivarna,\n"
               "do_stompbox, do_user.\n",
               stdout);
    return 0;
}

} // namespace tarnwick_qt
