#pragma once

namespace tarnwick_qt {
// The graphical application: loads its modules and runs the event loop. The
// process's argument list is passed unchanged.
int main(int argc, char **argv);
} // namespace tarnwick_qt
