#pragma once

// A bus of the test's own with the application-wide signals that the set list and
// its tab send (table data, status line, the two show requests), spies on what the
// set list sends, the message boxes and selectTab recorded, and the set-list file
// pointed at a folder of the test's own.

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_services.h"
#include "search/search_signals.h"
#include "search/tw_setlist.h"
#include "tests/support/bus_spy.h"
#include "tests/support/first_start.h"
#include "tests/support/message_recorder.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace setlist_fixture {

using namespace Qt::StringLiterals;

inline QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

inline QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The process's services over a first start, made once per test program.
inline Services &services()
{
    static Services *made = [] {
        static QTemporaryDir root;
        auto *s = new Services;
        const QString confdir = root.path() + u"/conf"_s;
        const QString datadir = root.path() + u"/data"_s;
        tw_test::make_first_start(confdir, datadir);
        s->start(confdir, datadir);
        s->conf().get_config();
        s->conf().set_class_variables();
        return s;
    }();
    return *made;
}

// A current-page record as the PDF handler sends it.
inline QVariant page_record(const QStringList &titles, const QString &file, int page = 12,
                            const QString &mode = u"Fi"_s)
{
    return QVariant::fromValue(DotDict::from_pairs({
        {u"titles"_s, Value(titles)},
        {u"canonical"_s, Value(u"Real Book"_s)},
        {u"src"_s, Value(u"Orv"_s)},
        {u"local"_s, Value(u"Orv Real"_s)},
        {u"sheet"_s, Value(u"7"_s)},
        {u"page"_s, Value(page)},
        {u"file"_s, Value(file)},
        {u"mode"_s, Value(mode)},
    }));
}

inline setlist::Entry entry(const QString &title, const QVariant &page = 12,
                            const QString &mode = u"Fi"_s, const QString &file = u"Real.pdf"_s)
{
    return {title, u"Real Book"_s, u"Orv"_s, u"Orv Real"_s, u"7"_s, page, mode, file};
}

class Bench {
public:
    Bench()
    {
        Services &s = services();
        Store().set_service(u"sigman"_s, m_bus.get());
        m_path = m_dir.path() + u"/Setlist.json"_s;
        s.conf().v[u"setlistfile"_s] = m_path;
        s.conf().v[u"music_file_root"_s] = u"/music"_s;
        namespace ss = search_signals;
        m_bus->register_signal(text(ss::sig_setlist_table_data), PayloadKinds{O, O});
        m_bus->register_signal(text(core_signals::sig_search_results), PayloadKinds{T});
        m_bus->register_signal(text(ss::sig_showFi), PayloadKinds{T, O});
        m_bus->register_signal(text(ss::sig_showFs), PayloadKinds{T, T});
        store_hooks::set_select_tab([this](int tab) { tabs << tab; });
        m_list = std::make_unique<SetList>();
    }
    ~Bench()
    {
        store_hooks::set_select_tab({});
        m_list.reset();
        Store().set_service(u"sigman"_s, &services().sigman());
    }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    SigMan &bus() const { return *m_bus; }
    // The set list, made on the bench's bus; initialize() is the test's to call.
    SetList &list() const { return *m_list; }
    const QString &path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    const Const &constants() const { return services().constants(); }

    void emit_signal(const char16_t *signal, const QVariantList &args = {}) const
    {
        m_bus->emit_signal(text(signal), args);
    }

    QList<int> tabs;

private:
    static constexpr PayloadKind T = PayloadKind::Text;
    static constexpr PayloadKind O = PayloadKind::Object;

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<SigMan> m_bus = std::make_unique<SigMan>();
    std::unique_ptr<SetList> m_list;
};

// The titles of a table-data payload's rows, and its row to select ("-" for none).
inline QString rows_text(const QVariantList &args)
{
    QStringList titles;
    for (const QVariant &row : args.value(0).toList())
        titles << row.toList().value(0).toString();
    const QVariant selected = args.value(1);
    return titles.join(u',') % u'|' % (selected.isValid() ? selected.toString() : u"-"_s);
}

} // namespace setlist_fixture
