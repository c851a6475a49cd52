// The application-wide signals and the wiring table, in the start-up's order of
// registration on a bus of the test's own (the frame fixture), every module the
// real one: no stand-in is left. What the wiring does is read back from the bus's
// own listing, from the Command Output and from the widgets it reaches.

#include "shell/tw_connections.h"

#include "core/core_signals.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "media/AudioPlayer.h"
#include "media/PDF_Viewer.h"
#include "media/tw_left_panel.h"
#include "media/tw_metadata_panel.h"
#include "resources/tw_resources_rc.h"
#include "search/search_signals.h"
#include "search/tw_actions.h"
#include "search/tw_tables.h"
#include "shell/tw_main_menu.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"
#include "tests/support/message_recorder.h"
#include "tests/support/pdf_files.h"

#include <QDirIterator>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using tw_tables::Kind;
using tw_test::BusSpy;
using tw_test::Frame;

namespace {

// Without a length, fromUtf16 reads up to the terminating zero, so the argument must be a
// zero-terminated name such as the constants of the signal headers.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The bus's developer listing, read back: the registered names and, per signal,
// its slots in connection order.
struct Listing {
    // Names are kept in listing order, which groups them by caller; tests that compare them with a
    // fixed list sort them first.
    QStringList signal_names;
    QStringList slot_names;
    // A signal gets a key here when its first slot line is read, so a signal without slots has no
    // entry at all. The search for idle signals rests on that.
    std::map<QString, QStringList> connections;
};

// Walks the listing once as a small state machine: a heading line sets the section, and the
// section decides how the lines below it are read. Under the connections, an unindented line names
// a signal and the indented ones after it are its slots. Of both the first word is kept, so
// whatever follows the name is dropped.
Listing read_listing(const SigMan &bus)
{
    enum class Section { Other, Connections, Signals, Slots };
    Listing listing;
    // Lines ahead of the first known heading fall under Other and are not stored.
    Section section = Section::Other;
    // Lives outside the loop because a signal's slots stand on the lines after it; each slot line
    // is filed under the last signal read.
    QString signal;
    for (const QString &line : bus.show_lines()) {
        // The headings must be tested before the indentation. They start in the first column too,
        // so within the connections the heading "Signal registration By caller:" would otherwise
        // be read as a signal called "Signal".
        if (line == u"Connection by signal:"_s)
            section = Section::Connections;
        else if (line == u"Signal registration By caller:"_s)
            section = Section::Signals;
        else if (line == u"Slot registration By caller:"_s)
            section = Section::Slots;
        else if (line.startsWith(u'-') || line.trimmed().isEmpty())
            continue;
        else if (section == Section::Connections && !line.startsWith(u' '))
            signal = line.section(u' ', 0, 0);
        else if (section == Section::Connections)
            listing.connections[signal] << line.trimmed().section(u' ', 0, 0);
        else if (section != Section::Other && line.startsWith(u"    "_s))
            (section == Section::Signals ? listing.signal_names : listing.slot_names)
                << line.trimmed();
    }
    return listing;
}

// Takes the number after the first ": " on the second line of the listing. A listing with fewer
// lines, or a text there that is no plain number, gives 0 instead of an error, so callers compare
// with a count they know.
int registered_signal_count(const SigMan &bus)
{
    return bus.show_lines().value(1).section(u": "_s, 1).toInt();
}

// The table grouped by signal, each signal's slots in table order.
std::map<QString, QStringList> table_by_signal()
{
    // Appending keeps the table's order within each signal, which is what makes the result
    // comparable with the order in which the bus lists the connections.
    std::map<QString, QStringList> by_signal;
    for (const MakeConnections::Pair &pair : MakeConnections::table())
        by_signal[text(pair.signal)] << text(pair.slot);
    return by_signal;
}

// The set list's five signals, then its ten slots.
QStringList setlist_names()
{
    namespace ss = search_signals;
    // The order in this list matters as much as the names, because the registration test compares
    // whole lists. A name registered at another point in the set list's start-up has to move here
    // as well.
    QStringList names;
    for (const char16_t *name :
         {ss::sig_setlist_update_add_select, ss::sig_setlist_select_add_select,
          ss::sig_setlist_update_manage_select, ss::sig_setlist_select_manage_select,
          ss::sig_setlist_current_data, ss::slot_setlist_add, ss::slot_setlist_add_select,
          ss::slot_setlist_manage_select, ss::slot_setlist_move_up, ss::slot_setlist_move_down,
          ss::slot_setlist_delete, ss::slot_setlist_save, ss::slot_setlist_current_data,
          ss::slot_setlist_table_cell_clicked_full, ss::slot_setlist_table_row_clicked_full})
        names << text(name);
    return names;
}

// The Set List tab's ten signals and five slots, then its table's three names.
QStringList setlist_tab_names()
{
    namespace ss = search_signals;
    QStringList names;
    for (const char16_t *name :
         {ss::sig_setlist_add, ss::sig_setlist_add_select, ss::sig_setlist_manage_select,
          ss::sig_setlist_move_up, ss::sig_setlist_move_down, ss::sig_setlist_delete,
          ss::sig_setlist_save, ss::sig_setlist_table_cell_clicked_full,
          ss::sig_setlist_table_row_clicked_full, ss::sig_setlist_edit_state_change,
          ss::slot_setlist_update_manage_select, ss::slot_setlist_select_manage_select,
          ss::slot_setlist_table_cell_clicked, ss::slot_setlist_table_row_clicked,
          ss::slot_setlist_edit_state_change, ss::sig_setlist_table_cell_clicked,
          ss::sig_setlist_table_row_clicked, ss::slot_setlist_table_data})
        names << text(name);
    return names;
}

// The left panel's own names with its three tables' between its seventh and
// eighth.
QStringList left_panel_names()
{
    namespace ms = media_signals;
    QStringList names;
    for (const char16_t *name :
         {ms::sig_music_browser_clicked, ms::sig_audio_browser_clicked,
          ms::sig_midi_browser_clicked, ms::sig_chordpro_browser_clicked,
          ms::sig_jjazz_browser_clicked, ms::slot_show_file_info, ms::slot_update_browsers_root})
        names << text(name);
    // Each call adds all the bus names of one table as a block, so the order of the kinds here is
    // the order in which the panel builds its tables.
    for (Kind table : {Kind::TableOfContents, Kind::AudioOfTitle, Kind::MidiOfTitle})
        names << tw_tables::bus_names(table);
    for (const char16_t *name :
         {ms::slot_update_meta_current_audio, ms::slot_update_meta_current_midi,
          ms::slot_update_audio_of_tab, ms::slot_update_midi_of_tab, ms::slot_select_left_tab})
        names << text(name);
    return names;
}

// The cover browser has one bus name, its build slot.
QStringList cover_browser_names()
{
    return {text(media_signals::slot_make_thumbnails)};
}

// The editor's two slots, then its name, file and link tables' names (each
// table's click signal, then its data slot).
QStringList editor_names()
{
    namespace ss = search_signals;
    QStringList names;
    for (const char16_t *name :
         {ss::slot_canon_name_table_cell_clicked, ss::slot_canon_file_table_cell_clicked,
          ss::sig_canon_name_table_cell_clicked, ss::slot_canon_name_table_data,
          ss::sig_canon_file_table_cell_clicked, ss::slot_canon_file_table_data,
          ss::sig_canon_name_file_table_cell_clicked, ss::slot_canon_name_file_table_data})
        names << text(name);
    return names;
}

// The five media handlers' names, in the order each registers them (signals, then
// slots), the handlers in the start-up's order.
QStringList media_handler_names()
{
    namespace ms = media_signals;
    QStringList names;
    for (const char16_t *name :
         {ms::sig_play_audio_starting, ms::sig_play_audio_started, ms::sig_play_audio_local,
          ms::slot_stop_audio, ms::slot_play_audio, ms::slot_close_audio,
          // JJazzLab
          ms::sig_jjazzlab_shown, ms::slot_show_jjazz, ms::slot_close_jjazz,
          // ChordPro
          ms::sig_chordpro_shown, ms::slot_show_chord, ms::slot_close_chord,
          // video
          ms::sig_youtube_shown, ms::sig_youtube_starting, ms::slot_stop_youtube,
          ms::slot_show_youtube, ms::slot_close_youtube,
          // MIDI
          ms::sig_play_midi_starting, ms::sig_play_midi_started,
          ms::sig_midi_to_audio_ext_command_finished, ms::slot_stop_midi,
          ms::slot_midi_to_audio_ext_command_finished, ms::slot_play_audio_local_started,
          ms::slot_play_midi, ms::slot_close_midi})
        names << text(name);
    return names;
}

// The audio player's names, in its order of registration.
QStringList audio_player_names()
{
    namespace ms = media_signals;
    QStringList names;
    for (const char16_t *name :
         {ms::sig_play_audio_local_stopped, ms::sig_play_audio_local_buffer,
          ms::sig_play_audio_local_started, ms::slot_play_audio_local,
          ms::slot_play_audio_local_buffer, ms::slot_stop_audio_local, ms::slot_audio_appearance})
        names << text(name);
    return names;
}

// Calls `seen` each time the widget is shown or hidden, in the call that does it.
class VisibilityWatch : public QObject {
public:
    // The filter is not owned by the widget. It has to stay alive as long as changes are to be
    // seen, and its destruction removes it from the widget again.
    VisibilityWatch(QWidget *widget, std::function<void(bool shown)> seen) : m_seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends the ToParent events whenever a widget is explicitly shown or hidden, even while
        // its window is not on the screen. Plain Show and Hide events come with real visibility,
        // so they would not arrive for a button in a window that was never shown.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            m_seen(event->type() == QEvent::ShowToParent);
        // The base class returns false, so the event goes on to the widget; the watch observes
        // without swallowing anything.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> m_seen;
};

} // namespace

// The services are started once and shared, while each test function builds its own frame on them,
// and a data-driven test builds one per row. What a test changes on the bus therefore ends with
// its frame, but what it puts in the Store or the hooks it has to put back itself.
class TestConnections : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;

    // Blank lines are dropped, so an output that holds nothing but line ends counts as empty here.
    static QStringList output_lines(const Frame &frame)
    {
        const QString all = frame.tab_bar().resultsText()->toPlainText();
        return all.isEmpty() ? QStringList() : all.split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    // Qt Test runs this once before the first test function. A failed check in here keeps the test
    // functions from running, so none of them works on half-started services.
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        tw_test::start_frame_services(m_services, m_dir.path());
    }

    // Pins the size of both tables. 136 pairs over 112 signals and 109 slots mean that some
    // signals run several slots and some slots serve several signals.
    void the_table_and_the_catalogue()
    {
        const auto &pairs = MakeConnections::table();
        // A new pair changes this number and the one for the distinct pairs; the signal and slot
        // counts change just when the pair brings in a name the table did not have yet.
        QCOMPARE(pairs.size(), size_t(136));
        QSet<QString> distinct_pairs, signal_names, slot_names;
        for (const MakeConnections::Pair &pair : pairs) {
            distinct_pairs << text(pair.signal) % u" -> "_s % text(pair.slot);
            signal_names << text(pair.signal);
            slot_names << text(pair.slot);
        }
        // The set has as many members as the table has rows, so no pair is entered twice.
        QCOMPARE(distinct_pairs.size(), 136);
        QCOMPARE(signal_names.size(), 112);
        QCOMPARE(slot_names.size(), 109);

        QSet<QString> catalogue;
        for (const RegisterNonClassSignals::Signal &signal : RegisterNonClassSignals::catalogue())
            catalogue << text(signal.name);
        // A set is counted, so this is the number of different names. The test of the holder finds
        // the same 53 as registrations on a fresh bus. The two checks after it fix the first and
        // the last entry of the order.
        QCOMPARE(catalogue.size(), 53);
        QCOMPARE(text(RegisterNonClassSignals::catalogue().front().name), u"sig_search_results"_s);
        QCOMPARE(text(RegisterNonClassSignals::catalogue().back().name),
                 u"sig_announce_exit_fullscreen"_s);
    }

    // Records the registrations while the frame is being built and compares their order with a
    // list put together from the modules' own lists. A module that is built earlier or later in
    // the start-up shows up as a shifted block.
    void the_start_up_order_registers_in_the_modules_order()
    {
        QStringList registered;
        // Turns the bus verbose and takes over its output lines. From a line that begins with
        // "Register" the part after the first colon is used and its first word kept, which is the
        // bare name without the details behind it.
        const auto record = [&registered](SigMan &bus) {
            bus.set_verbose(true);
            // The handler holds a reference to the list, so the list is declared before the frame
            // and outlives it.
            bus.set_output([&registered](const QString &line) {
                if (line.startsWith(u"Register"_s))
                    registered << line.section(u':', 1).trimmed().section(u' ', 0, 0);
            });
        };
        Frame frame(m_services, Frame::Until::Registered, record);
        // Recording ends with the start-up; lines the bus would write afterwards do not belong to
        // the order under test.
        frame.bus().set_verbose(false);

        // The frame's own and the modules' names, in the order the start-up and
        // the window build them; the real media widgets' names fall between.
        QStringList expected = setlist_names();
        // These blocks follow the order in which the objects are built, not any grouping by
        // subject. The next lines continue it with the window, the player, the panels, the tables,
        // the editor, the menu signal, the catalogue and finally the action slots.
        expected << media_handler_names();
        // The PDF handler, the last of the media handlers.
        expected << u"sig_set_src_offset_visible"_s << u"slot_pdf_page_changed"_s
                 << u"slot_src_offset_changed"_s << u"slot_toc_cell_clicked"_s
                 << u"slot_pdf_changed"_s << u"slot_showFt"_s << u"slot_showFs"_s
                 << u"slot_showFi"_s;
        expected << text(shell_signals::slot_update_status)
                 << text(shell_signals::slot_update_audio_of_statusbar)
                 << text(shell_signals::slot_update_midi_of_statusbar)
                 << text(shell_signals::slot_announce_do_fullscreen)
                 << text(shell_signals::slot_announce_exit_fullscreen);
        namespace hs = shell_signals;
        // Slots come before signals in this block, unlike in the media handlers' one. The order is
        // the window's own and must not be tidied up here.
        for (const char16_t *name :
             {hs::slot_update_src_offset, hs::slot_set_src_offset_visible,
              hs::slot_setlist_update_add_select, hs::slot_setlist_select_add_select,
              hs::slot_title_focus, hs::sig_search_box_return_pressed, hs::sig_stop_media,
              hs::sig_src_offset_changed, hs::sig_add_title_to_setlist})
            expected << text(name);
        expected << audio_player_names() << left_panel_names();
        expected << text(shell_signals::slot_addto_results)
                 << text(shell_signals::slot_clear_results) << text(shell_signals::slot_select_tab)
                 << text(shell_signals::slot_set_tab_visibility)
                 << text(shell_signals::slot_toggle_tab_visibility);
        expected << setlist_tab_names() << cover_browser_names();
        for (Kind table : {Kind::Music, Kind::MusicFiles, Kind::Audio, Kind::Midi, Kind::ChordPro,
                           Kind::JJazzLab, Kind::YouTube, Kind::Reports})
            expected << tw_tables::bus_names(table);
        expected << editor_names() << text(shell_signals::sig_menu_action);
        for (const RegisterNonClassSignals::Signal &signal : RegisterNonClassSignals::catalogue())
            expected << text(signal.name);
        expected << tw_actions::slot_names();

        // The bus also registers names that the expected list leaves out, the viewer's
        // slot_load_pdf for one. They are filtered out first, so such a name does not fail the
        // comparison. A listed name that is registered twice does, because it appears twice in the
        // filtered list.
        const QSet<QString> ours(expected.cbegin(), expected.cend());
        QStringList seen;
        for (const QString &name : registered)
            if (ours.contains(name))
                seen << name;
        QCOMPARE(seen, expected);
        // The viewer's names come with its tab, after the cover browser's.
        QVERIFY(registered.indexOf(text(media_signals::slot_load_pdf)) >
                registered.indexOf(text(media_signals::slot_make_thumbnails)));
        // indexOf gives -1 for a name that was not registered. Without slot_load_pdf the check
        // above fails, and without the music table's signal this one does, so neither can pass by
        // absence.
        QVERIFY(registered.indexOf(text(media_signals::slot_load_pdf)) <
                registered.indexOf(text(search_signals::sig_music_table_cell_clicked)));
    }

    void every_pair_connects_and_only_the_listed_names_stay_unconnected()
    {
        // Held by pointer so that the frame can be built inside the try block and still be used
        // after it. An exception from the wiring then ends as a readable test failure with its
        // text.
        std::unique_ptr<Frame> frame;
        try {
            frame = std::make_unique<Frame>(m_services);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        for (const RegisterNonClassSignals::Signal &signal : RegisterNonClassSignals::catalogue())
            QVERIFY2(frame->bus().sig_registered(text(signal.name)), qPrintable(text(signal.name)));

        // Both sides are maps from signal to slot list, so one comparison catches a pair that was
        // not connected, a connection the table does not have, and slots of one signal in the
        // wrong order.
        const Listing listing = read_listing(frame->bus());
        // Each signal's slots, in the order they run.
        QCOMPARE(listing.connections, table_by_signal());

        // Turns the map round into the set of slots that have at least one signal. A slot with
        // several signals counts once.
        QSet<QString> connected_slots;
        for (const auto &[signal, connected] : listing.connections)
            for (const QString &slot : connected)
                connected_slots << slot;
        QStringList idle_signals, idle_slots;
        for (const QString &signal : listing.signal_names)
            if (!listing.connections.count(signal))
                idle_signals << signal;
        for (const QString &slot : listing.slot_names)
            if (!connected_slots.contains(slot))
                idle_slots << slot;
        // The listing is grouped by caller, so the idle names are sorted to compare them with the
        // alphabetical lists below.
        idle_signals.sort();
        idle_slots.sort();
        // These names are registered without a partner in the table. A new signal without a
        // connection fails here until it is either wired or added to the list.
        QCOMPARE(
            idle_signals,
            (QStringList{u"sig_add_title_to_setlist"_s, u"sig_canon_name_file_table_cell_clicked"_s,
                         u"sig_jjazzlab_shown"_s, u"sig_music_toc_clicked"_s, u"sig_starting"_s}));
        QCOMPARE(
            idle_slots,
            (QStringList{u"slot_audio_of_table_table_data"_s, u"slot_canon_file_table_data"_s,
                         u"slot_canon_name_file_table_data"_s, u"slot_canon_name_table_data"_s}));

        // sig_starting runs nothing, and nothing has written to the Command Output.
        frame->emit_signal(shell_signals::sig_starting);
        QVERIFY(output_lines(*frame).isEmpty());
    }

    // make() hands back the holder that exists already. The same pointer and an unchanged count on
    // the bus show that the catalogue was not registered a second time.
    void a_second_holder_is_the_first_and_registers_nothing()
    {
        Frame frame(m_services, Frame::Until::Registered);
        // The count is taken before the second call and compared after it, so the test does not
        // depend on how many signals the modules register.
        const int count = registered_signal_count(frame.bus());
        RegisterNonClassSignals *again = nullptr;
        try {
            again = RegisterNonClassSignals::make();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(again, frame.holder());
        QCOMPARE(RegisterNonClassSignals::instance(), frame.holder());
        QCOMPARE(registered_signal_count(frame.bus()), count);
    }

    void the_holder_goes_with_its_line_and_can_be_made_anew()
    {
        // A bus of its own, with nothing else on it, so the count is exactly the catalogue's 53.
        SigMan first_bus;
        // make() takes the bus from the Store and not as an argument, so the service has to be
        // exchanged before each call.
        Store().set_service(u"sigman"_s, &first_bus);
        auto holder = std::unique_ptr<RegisterNonClassSignals>(RegisterNonClassSignals::make());
        QCOMPARE(registered_signal_count(first_bus), 53);
        // The capture starts after the holder was made. The exact comparison below therefore sees
        // the text of the deletion alone.
        tw_test::CaptureStream out(stdout);
        holder.reset();
        QCOMPARE(out.text(), u"RegisterNonClassSignals has been deleted!\n"_s);
        // With the holder gone instance() is null again; otherwise the next make() would return
        // the old pointer and register nothing on the second bus.
        QVERIFY(!RegisterNonClassSignals::instance());

        SigMan second_bus;
        Store().set_service(u"sigman"_s, &second_bus);
        holder.reset(RegisterNonClassSignals::make());
        QCOMPARE(registered_signal_count(second_bus), 53);
        // Released by hand because the second bus was declared after the holder and would be
        // destroyed before it.
        holder.reset();
        // Both buses are locals. The shared bus goes back into the Store so that the tests that
        // follow do not find a pointer to a destroyed one.
        Store().set_service(u"sigman"_s, &m_services.sigman());
    }

    // The handlers and the player are real now: the stop at the end reaches the
    // player (its stop announcement goes out) and writes nothing into the Command
    // Output, which stays hidden; the handlers' closes are tested with them.
    void stopping_reaches_the_player_and_leaves_the_output_alone()
    {
        Frame frame(m_services);
        BusSpy stopped(frame.bus(), text(media_signals::sig_play_audio_local_stopped));
        frame.emit_signal(shell_signals::sig_stopping);
        // The outer list holds the calls and the inner one the arguments of a call: exactly one
        // stop announcement, with one text argument.
        QCOMPARE(stopped.calls, (QList<QVariantList>{{QString()}}));
        QCOMPARE(output_lines(frame), QStringList());
        // Text in the Command Output is not the sole sign of a slot that reported something; the
        // results tab must stay hidden as well and the set list tab stay in front.
        QTabWidget *tabs = frame.tab_bar().mainTabBar();
        QVERIFY(!tabs->isTabVisible(MT::Results));
        QCOMPARE(tabs->currentIndex(), int(MT::SetList));
    }

    void title_media_reach_table_then_marker_then_button_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::newRow("audio") << true;
        QTest::newRow("midi") << false;
    }
    void title_media_reach_table_then_marker_then_button()
    {
        // Both rows run the same steps. They differ in the table, the button, the tab position,
        // the number of cells in a row and the signal.
        QFETCH(bool, audio);
        Frame frame(m_services);
        auto *panel = frame.window().findChild<TW_Left_Panel *>(u"leftPanel"_s);
        QVERIFY(panel);
        QToolButton *button = audio ? frame.window().audio_button() : frame.window().midi_button();
        // The casts to the common base give both branches of the conditional one type.
        MyTable *table = audio ? static_cast<MyTable *>(panel->audio_of_title())
                               : static_cast<MyTable *>(panel->midi_of_title());
        QTabWidget *tabs = panel->title_tabs();
        const int pos = audio ? 1 : 2;
        // Read before anything is emitted, so this is the label without the marker. The marked
        // label is the same text followed by a blank and the dot.
        const QString plain = tabs->tabText(pos);
        const QString marked = plain + u" \u25cf"_s;
        const QVariantList rows =
            audio ? QVariantList{QVariantList{u"Solar"_s, u"Miles"_s, u"Jazz/Solar.mp3"_s}}
                  : QVariantList{QVariantList{u"Jazz"_s, u"Solar.mid"_s}};
        const char16_t *signal = audio ? media_signals::sig_update_meta_current_audio
                                       : media_signals::sig_update_meta_current_midi;

        // What each of the three receivers found when it ran: the label when the
        // table got its row, the table and the label when the button changed.
        QStringList events;
        // rowsInserted fires in the middle of the table's own slot. The label read at that moment
        // shows whether the marker slot has run yet.
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table,
                         [&] { events << QString(u"row, label "_s % tabs->tabText(pos)); });
        VisibilityWatch watch(button, [&](bool shown) {
            events << QString((shown ? u"shown, rows "_s : u"hidden, rows "_s) %
                              QString::number(table->row_count()) % u", label "_s %
                              tabs->tabText(pos));
        });

        // The inner QVariant makes the empty list a single argument. Passing the bare list would
        // mean an emission without arguments.
        frame.emit_signal(signal, {QVariant(QVariantList())});
        // With no rows the table inserts nothing, so the button's hiding is the first and only
        // event.
        QCOMPARE(events, QStringList{u"hidden, rows 0, label "_s % plain});
        frame.emit_signal(signal, {QVariant(rows)});
        // The log keeps the earlier entry and gains two. The row arrives while the label is still
        // plain, so the table ran before the marker. The button appears with one row and the
        // marked label, so it ran last. Another connection order would change one of these texts.
        QCOMPARE(events, (QStringList{u"hidden, rows 0, label "_s % plain, u"row, label "_s % plain,
                                      u"shown, rows 1, label "_s % marked}));
        QVERIFY(output_lines(frame).isEmpty());
    }

    void audio_started_stops_midi_and_video_then_shows_its_text()
    {
        Frame frame(m_services);
        frame.emit_signal(media_signals::sig_play_audio_started, {u"/music/song.mp3"_s});
        // The real MIDI and video handlers stop nothing, having started nothing.
        QVERIFY(output_lines(frame).isEmpty());
        // The status bar shows the path exactly as it was sent with the signal.
        QCOMPARE(frame.window().statusBarLabel()->text(), u"/music/song.mp3"_s);
    }

    void the_appearance_reaches_the_player_and_the_viewer_controls()
    {
        Frame frame(m_services);
        auto *controls = frame.window().findChild<PDFControls *>(u"pdfViewerControls"_s);
        QVERIFY(controls);
        auto *player = frame.window().findChild<AudioPlayer *>();
        QVERIFY(player && player->play_button());
        // The icons are empty until an appearance arrives. Checking that first proves that the
        // ones found afterwards come from the signal and not from the construction.
        for (QPushButton *button : controls->buttons())
            QVERIFY(button->icon().isNull());
        QVERIFY(player->play_button()->icon().isNull());
        frame.emit_signal(core_signals::sig_appearance, {u"Dark"_s});
        QVERIFY(output_lines(frame).isEmpty());
        QCOMPARE(player->appearance(), u"Dark"_s);
        QVERIFY(!player->play_button()->icon().isNull());
        for (QPushButton *button : controls->buttons())
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
    }

    // The menu's signal reaches the real dispatcher through the action slot; a test's
    // own dispatcher bound in the Store takes its place, and with none bound the
    // action slot does nothing.
    void a_menu_action_goes_to_the_store_dispatcher()
    {
        Frame frame(m_services);
        tw_test::TabHooks tab_hooks;
        QTabWidget *tabs = frame.tab_bar().mainTabBar();
        // Hidden beforehand, so finding the tab visible after the signal shows that the dispatcher
        // really handled the action.
        QVERIFY(!tabs->isTabVisible(MT::IMgmt));
        frame.emit_signal(shell_signals::sig_menu_action, {u"menu-index-mgmt-tabs"_s});
        QVERIFY(tabs->isTabVisible(MT::IMgmt));

        QStringList dispatched;
        store_hooks::set_process_menu_action(
            [&dispatched](const QString &action) { dispatched << action; });
        frame.emit_signal(shell_signals::sig_menu_action, {u"menu-show-children"_s});
        // An empty function removes the binding. This has to happen before the captured list goes
        // out of scope, and it also sets up the last part, which runs with no dispatcher bound.
        store_hooks::set_process_menu_action({});
        QCOMPARE(dispatched, QStringList{u"menu-show-children"_s});

        // One known and one unknown identifier are sent without a dispatcher; neither may print
        // anything or raise an error.
        tw_test::CaptureStream out(stdout);
        frame.emit_signal(shell_signals::sig_menu_action, {u"menu-index-mgmt-tabs"_s});
        frame.emit_signal(shell_signals::sig_menu_action, {u"menu-no-such-entry"_s});
        QCOMPARE(out.text(), QString());
        QVERIFY(tabs->isTabVisible(MT::IMgmt));
        QVERIFY(output_lines(frame).isEmpty());
    }

    // Every module the wiring connects is the real one: the window holds the real
    // menu with its menus, no slot on the bus is a placeholder's, and the source
    // tree holds no stand-in file.
    void no_stand_in_is_left()
    {
        Frame frame(m_services);
        auto *menu = frame.window().findChild<Main_Menu *>(u"mainMenu"_s);
        QVERIFY(menu);
        QCOMPARE(menu->parent(), &frame.window());
        // A lower limit, so that a further menu does not break the test.
        QVERIFY(frame.window().menuBar()->actions().size() >= 6);
        for (const QString &line : frame.bus().show_lines())
            QVERIFY2(!line.contains(u"not_built_yet"_s), qPrintable(line));

        QStringList stand_in_files;
        // The folders are searched recursively under the source path compiled into the test, so
        // the source tree must be present when it runs. The tests' own folder is not searched.
        for (const char *folder : {"core", "index", "search", "media", "shell", "app"}) {
            QDirIterator files(QStringLiteral(TW_SOURCE_DIR "/") + QString::fromLatin1(folder),
                               {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                // The comparison ignores case and covers the whole path, folder names included.
                // Matches are collected, so a failure names all of them at once.
                if (path.contains(u"standin"_s, Qt::CaseInsensitive))
                    stand_in_files << path;
            }
        }
        QCOMPARE(stand_in_files, QStringList());
    }

    // The PDF handler between the real viewer and the real metadata panel: a shown
    // document reaches both, a page move follows, and a document the viewer refuses
    // leaves both as they were.
    void a_show_reaches_the_viewer_and_the_panel()
    {
        Frame frame(m_services);
        const QString pdf = m_dir.filePath(u"three pages.pdf"_s);
        // Three pages, so that one page move can follow the first show and another can still
        // follow the refused document.
        QVERIFY(tw_test::marked_pdf(pdf, {{200, 200}, {200, 200}, {200, 200}}));
        auto *viewer = frame.window().findChild<PDFViewer *>();
        auto *panel = frame.window().findChild<TW_Metadata_Panel *>();
        QVERIFY(viewer && panel);
        // Collects the warnings so that the refusal further down can be counted.
        tw_test::MessageRecorder warnings(tw_test::MessageBox::warn);

        // The arguments are the document to open, the file text for the panel and the title. The
        // last two contain "<", ">" and "&", which would be changed or lost if the panel took them
        // for markup.
        frame.emit_signal(search_signals::sig_showFt,
                          {pdf, u"Charts/Blue <Moon>.cho"_s, u"Blue & Moon"_s});
        QCOMPARE(viewer->current_file(), pdf);
        QCOMPARE(viewer->page_count(), 3);
        QCOMPARE(panel->box(u"title"_s)->toPlainText(), u"Blue & Moon"_s);
        // The panel breaks the path after its folder: "Charts/Blue <Moon>.cho" becomes "Charts/"
        // on one line and "Blue <Moon>.cho" on the next.
        QCOMPARE(panel->box(u"file"_s)->toPlainText(), u"Charts/\nBlue <Moon>.cho"_s);
        QCOMPARE(panel->page()->text(), u"Page: 1 of 3"_s);

        // The viewer is moved directly, so the new page text in the panel can come only through
        // the viewer's page announcement.
        viewer->next_page();
        QCOMPARE(panel->page()->text(), u"Page: 2 of 3"_s);

        frame.emit_signal(search_signals::sig_showFt,
                          {m_dir.filePath(u"missing.pdf"_s), QString(), u"Other"_s});
        // Exactly one warning. The title "Other" must not reach the panel, because the handler may
        // not announce a document that the viewer did not take.
        QCOMPARE(warnings.texts.size(), 1);
        QCOMPARE(viewer->current_file(), pdf);
        QCOMPARE(panel->box(u"title"_s)->toPlainText(), u"Blue & Moon"_s);
        QCOMPARE(panel->page()->text(), u"Page: 2 of 3"_s);
        // Moving on from page 2 to 3 shows that the first document is still open and still wired
        // to the panel.
        viewer->next_page();
        QCOMPARE(panel->page()->text(), u"Page: 3 of 3"_s);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file itself.
QTEST_MAIN(TestConnections)
#include "test_tw_connections.moc"
