#pragma once

// The Development menu (only with the debug option): its table, and the carrying out
// of its entries, the dumps into the Command Output tab among them.

#include "shell/tw_menu_tables.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <functional>

class QObject;
struct QMetaObject;

namespace tw_development {

// The table of the "&Development" menu, appended after the main menus with "-D".
const MenuTable &development_menu();
// Carries out a Development menu entry; false for an identifier that is not one.
bool process_menu_action(const QString &action);

// Stands in for standard output while a dump runs: every piece written becomes one
// emission of sig_addto_results, so that the Command Output tab shows it.
class OutputRedirector {
public:
    OutputRedirector() = default;
    void write(const QString &text);
    void flush() {}
};

// Puts an OutputRedirector in the place of the process's standard output (the C
// stream `stdout`, which every line printer of the program writes to) while it lives,
// and the kept stream back when it goes. The file descriptor is left alone, so the
// children the program starts keep theirs. While a piece is being delivered the kept
// stream is standard output again, so that the bus's own trace of the delivery goes
// there and never comes round as a further piece.
class StdoutRedirection {
public:
    StdoutRedirection();
    ~StdoutRedirection();
    StdoutRedirection(const StdoutRedirection &) = delete;
    StdoutRedirection &operator=(const StdoutRedirection &) = delete;

    // A failure of a delivery is kept (it cannot cross the C library) and raised
    // here, once the kept stream is back; the destructor drops it.
    void finish();

private:
    static ssize_t cookie_write(void *self, const char *bytes, size_t size);

    std::FILE *m_kept;
    std::FILE *m_stream = nullptr;
    OutputRedirector m_redirector;
    std::exception_ptr m_failure;
    bool m_finished = false;
};

// The dumps; each prints its lines on standard output.
void show_children_recursive(const QObject *object, int depth = 0);
void show_named_objects(const QObject *object, int depth = 0);
void show_class_hierarchy();
void show_class_signals();
void list_all_widgets();
void print_mro_tree(const QMetaObject *cls);
// The Qt signals of the class, its own and inherited ones, by name in name order.
QStringList list_all_signals(const QMetaObject *cls);
// The first class of the chain from `cls` up whose own methods hold the signal.
const QMetaObject *get_defining_class(const QString &signal, const QMetaObject *cls);
// The program's own classes: those whose meta-object lies in the executable itself,
// as against the toolkit's libraries.
bool is_user_defined_class(const QMetaObject *cls);
// Every QObject class that has a live object in the application, and its bases.
QList<const QMetaObject *> all_qobject_subclasses();

// The text every dump writes in place of the configured MySQL password.
QString mask_password(const QString &text);

} // namespace tw_development
