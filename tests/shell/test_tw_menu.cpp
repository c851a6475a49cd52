// The main menu and its dispatcher on the application's frame (offscreen): the menu
// bar read back from the window against the menus as they must be, and each kind of
// entry carried out through the real wiring. The tool entries run a real command
// runner on a stand-in executable that records its words, so the command lines are
// the ones the tools would get.

#include "shell/tw_main_menu.h"
#include "shell/tw_menu_actions.h"

#include "core/core_signals.h"
#include "core/fb_config.h"
#include "core/fb_config_dialog.h"
#include "core/fb_worker.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "media/PDF_Viewer.h"
#include "resources/tw_resources_rc.h"
#include "search/search_signals.h"
#include "shell/tw_development.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/modal_answer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;
using tw_test::Frame;

namespace {

QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

// The six main menus as the user must see them: a title line, then one line per
// entry, "label::identifier" or "----".
const QStringList main_menus = {
    u"&File"_s,
    u"  Settings::menu-configure"_s,
    u"  Exit::menu-exit"_s,
    u"&Reports"_s,
    u"  All::menu-stats-all"_s,
    u"  ----"_s,
    u"  Database Stats::menu-stats-database"_s,
    u"  Title Count by Src::menu-stats-title-count-src"_s,
    u"  Title Count by Src and Canonical::menu-stats-title-count-canon-src"_s,
    u"  Title Coverage by Src and Canonical::menu-stats-title-coverage-by-canonical"_s,
    u"  Canonical Coverage by Canonical Name::menu-stats-canon-coverage-alpha"_s,
    u"  Canonical Coverage by Src Count::menu-stats-canon-coverage-count"_s,
    u"  Canonical Names in Canonical Missing in Canonical2File::menu-stats-canon-missing-c2f"_s,
    u"  Canonical Names in Local2Canonical Missing in Canonical::menu-stats-canon-missing-l2c"_s,
    u"  Canonical Names in Canonical2File Missing in Canonical::menu-stats-c2f-missing-canon"_s,
    u"  Files in Canonical2File Missing in Music Library::menu-stats-canon-missing-music"_s,
    u"  Canonical Names::menu-stats-canonical-names"_s,
    u"  Top 100 Titles in Music Index::menu-stats-top-forty"_s,
    u"&Database"_s,
    u"  Rebuild All Tables::menu-rebuild-all"_s,
    u"  Rebuild Sheet-Offset Table::menu-rebuild-page-offset"_s,
    u"  Rebuild Canonical to File Table::menu-rebuild-canon2file"_s,
    u"  ----"_s,
    u"  Build Cover Browser Thumbnails (slow for large book library)::make-thumbnails"_s,
    u"  Scan Audio Library (slow for large audio library)::menu-rebuild-audio"_s,
    u"&Index Management"_s,
    u"  Process Raw Index Sources::menu-convert-raw-sources"_s,
    u"  ----"_s,
    u"  Show Page Mismatch and Src Coverage Summary::menu-summary"_s,
    u"  Show Page Number Differences Summary::menu-page-summary"_s,
    u"  Show Page Mismatch and Src Coverage Detail::menu-verbose"_s,
    u"&View"_s,
    u"  Toggle Index Management Tab::menu-index-mgmt-tabs"_s,
    u"  Toggle Edit Canonical->File Tab::menu-canon2file-tab"_s,
    u"  Toggle Edit Command Output Tab::menu-command-output-tab"_s,
    u"&Help"_s,
    u"  Documentation::menu-tutorial"_s,
    u"  Quick-Start Guide::menu-quickstart-guide"_s,
    u"  Tarnwick Guide::menu-configuration-guide"_s,
    u"  License::menu-license"_s,
    u"  Contact::menu-contact"_s,
    u"  Tarnwick Website::menu-website"_s,
    u"  Storage Locations::menu-locations"_s,
    u"  About Tarnwick::menu-about"_s,
    u"  About Qt::menu-about-qt"_s,
};

QStringList table_lines(const MenuTable &menus)
{
    QStringList lines;
    for (const MenuDefinition &menu : menus) {
        lines << menu.title;
        for (const QString &entry : menu.entries)
            lines << u"  "_s + entry;
    }
    return lines;
}

QPushButton *button(QWidget *window, const QString &label)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text().remove(u'&') == label)
            return b;
    qFatal("no button %s", qPrintable(label));
}

// The widget style under the style sheet (which wraps it while one is set).
QString base_style_name()
{
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    const QString name = qApp->style()->name();
    qApp->setStyleSheet(sheet);
    return name;
}

void set_debug(bool debug)
{
    Store().set(u"Options"_s, Value(DotDict::from_pairs({{u"debug"_s, Value(debug)}})));
}

// The main tabs' visibility as the tab bar shows it.
QList<bool> visibility(QTabWidget *tabs)
{
    QList<bool> shown;
    for (int tab = 0; tab < tabs->count(); ++tab)
        shown << tabs->isTabVisible(tab);
    return shown;
}

// The command runner of the Store, replaced by one on the frame's bus for as long as
// the object lives, so that the Command Output and the status bar of the frame hear
// it. Its program is a script that appends its words, one a line, and a line "==" to
// a log, and ends with the code in the file beside it (0 when there is none).
class RecordingRunner {
public:
    explicit RecordingRunner(SigMan &bus, const QString &folder)
        : m_runner(&bus), m_log(folder + u"/words.log"_s), m_code(folder + u"/code"_s),
          m_saved(Store().commands()), m_saved_program(Store().program_executable())
    {
        const QString script = folder + u"/tool"_s;
        const QByteArray body = "for word in \"$@\"; do printf '%s\\n' \"$word\"; done >> '" +
                                m_log.toUtf8() + "'\necho == >> '" + m_log.toUtf8() +
                                "'\necho tool ran\n[ -f '" + m_code.toUtf8() +
                                "' ] && exit \"$(cat '" + m_code.toUtf8() + "')\"\nexit 0\n";
        ok = tw_test::try_write_script(script, body);
        m_runner.push_wait_cursor = {};
        m_runner.pop_wait_cursor = {};
        Store().set_service(u"commands"_s, &m_runner);
        Store().set_program_executable(script);
        program = script;
    }
    ~RecordingRunner()
    {
        m_runner.stop();
        Store().set_service(u"commands"_s, m_saved);
        Store().set_program_executable(m_saved_program);
    }
    RecordingRunner(const RecordingRunner &) = delete;
    RecordingRunner &operator=(const RecordingRunner &) = delete;

    void exit_with(int code) { tw_test::write_text(m_code, QString::number(code)); }

    // The command lines run so far (the program first), once `count` have ended.
    QList<QStringList> lines(int count)
    {
        QList<QStringList> runs;
        const bool ended = QTest::qWaitFor(
            [&] {
                runs = parse();
                return runs.size() >= count && !m_runner.database_command_running();
            },
            10'000);
        if (!ended)
            qWarning("the recorded commands did not end");
        // A second command of a chain starts only once the first has been handled.
        QTest::qWait(50);
        while (m_runner.database_command_running())
            QTest::qWait(20);
        return parse();
    }

    bool ok = false;
    QString program;

private:
    QList<QStringList> parse() const
    {
        QList<QStringList> runs;
        QStringList words = tw_test::read_text(m_log).split(u'\n');
        QStringList current;
        for (const QString &word : words) {
            if (word == u"=="_s) {
                runs << (QStringList{program} + current);
                current.clear();
            } else if (!word.isEmpty()) {
                current << word;
            }
        }
        return runs;
    }

    ExternalCommands m_runner;
    QString m_log;
    QString m_code;
    ExternalCommands *m_saved;
    QString m_saved_program;
};

} // namespace

class TestMenu : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    QString m_confdir;
    QString m_datadir;

    // A folder of its own under the test's directory, made empty.
    QString folder(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        tw_test::start_frame_services(m_services, m_dir.path());
        m_confdir = m_services.conf().confdir;
        m_datadir = m_services.conf().user_data_directory;
        QVERIFY(!m_confdir.isEmpty() && !m_datadir.isEmpty());
    }

    void cleanup() { set_debug(false); }

    // The menu bar read back from the window: titles, labels, the identifier each
    // entry sends when triggered, separators and order; with the debug option the
    // Development menu's table follows the six.
    void the_menu_bar_is_the_tables_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("plain") << false;
        QTest::newRow("debug") << true;
    }
    void the_menu_bar_is_the_tables()
    {
        QFETCH(bool, debug);
        set_debug(debug);
        // Not wired: the entries' identifiers reach only the spy.
        Frame frame(m_services, Frame::Until::Registered);
        BusSpy sent(frame.bus(), text(shell_signals::sig_menu_action));

        QStringList lines;
        QStringList identifiers;
        const QList<QAction *> menus = frame.window().menuBar()->actions();
        for (QAction *title : menus) {
            QVERIFY(title->menu());
            lines << title->text();
            for (QAction *action : title->menu()->actions()) {
                if (action->isSeparator()) {
                    lines << u"  ----"_s;
                    continue;
                }
                QVERIFY(action->shortcut().isEmpty());
                QVERIFY(action->icon().isNull());
                QVERIFY(!action->isCheckable());
                QCOMPARE(action->parent(), &frame.window());
                sent.calls.clear();
                action->trigger();
                QCOMPARE(sent.calls.size(), 1);
                const QString id = sent.calls.at(0).value(0).toString();
                identifiers << id;
                lines << u"  "_s % action->text() % u"::"_s % id;
            }
        }
        QStringList expected = main_menus;
        if (debug)
            expected << table_lines(tw_development::development_menu());
        QCOMPARE(lines, expected);
        QCOMPARE(table_lines(tw_main_menu::main_menu_definition()), main_menus);

        const qsizetype extra = debug ? tw_development::development_menu().size() : 0;
        QCOMPARE(menus.size(), 6 + extra);
        if (extra > 0)
            QCOMPARE(menus.at(6)->text(), u"&Development"_s);
        // Every identifier is sent by one entry only.
        const QSet<QString> distinct(identifiers.cbegin(), identifiers.cend());
        QCOMPARE(distinct.size(), identifiers.size());
    }

    void a_second_menu_on_the_same_bus_is_refused()
    {
        Frame frame(m_services, Frame::Until::Registered);
        QVERIFY_THROWS_EXCEPTION(std::exception, Main_Menu menu);
    }

    // Each tool entry runs one command line of the same executable, with the
    // directories and the database the application uses.
    void tool_entries_run_their_command_lines_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("rebuild all")
            << u"menu-rebuild-all"_s << QStringList{u"build_tables"_s, u"--all"_s};
        QTest::newRow("offsets") << u"menu-rebuild-page-offset"_s
                                 << QStringList{u"build_tables"_s, u"--offset"_s};
        QTest::newRow("canon2file")
            << u"menu-rebuild-canon2file"_s << QStringList{u"build_tables"_s, u"--canon2file"_s};
        QTest::newRow("raw sources")
            << u"menu-convert-raw-sources"_s << QStringList{u"build_tables"_s, u"--convert_raw"_s};
        QTest::newRow("summary") << u"menu-summary"_s
                                 << QStringList{u"diff_index"_s, u"--summary"_s, u"--all"_s};
        QTest::newRow("page summary")
            << u"menu-page-summary"_s
            << QStringList{u"diff_index"_s, u"--page_summary"_s, u"--all"_s};
        QTest::newRow("verbose") << u"menu-verbose"_s
                                 << QStringList{u"diff_index"_s, u"--verbose"_s, u"--all"_s};
    }
    void tool_entries_run_their_command_lines()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, words);
        Frame frame(m_services);
        tw_test::TabHooks tab_hooks;
        RecordingRunner runner(frame.bus(), folder(u"tool"_s));
        QVERIFY(runner.ok);
        frame.emit_signal(shell_signals::sig_menu_action, {action});

        const QStringList expected =
            QStringList{runner.program} + words +
            QStringList{u"-c"_s, m_confdir, u"-u"_s, m_datadir, u"-d"_s, u"sqlite"_s};
        QCOMPARE(runner.lines(1), QList<QStringList>{expected});
        QCOMPARE(tw_menu_actions::command_line(action), std::optional<QStringList>(expected));
        // The output reached the Command Output tab, shown and selected.
        QTabWidget *tabs = frame.tab_bar().mainTabBar();
        QVERIFY(tabs->isTabVisible(MT::Results));
        QCOMPARE(tabs->currentIndex(), int(MT::Results));
        QTRY_VERIFY(frame.tab_bar().resultsText()->toPlainText().contains(u"tool ran"_s));
        QCOMPARE(frame.window().statusBarLabel()->text(), u"Command completed with exit code 0"_s);
    }

    // The audio scan asks first; Yes scans, and a scan that succeeded rebuilds the
    // audio table; a failed scan stops there with the failure box.
    void the_audio_scan_asks_then_chains_the_rebuild_data()
    {
        QTest::addColumn<int>("answer"); // 0: No, else Yes with this exit code - 1
        QTest::newRow("no") << 0;
        QTest::newRow("yes, scan succeeds") << 1;
        QTest::newRow("yes, scan fails") << 4;
    }
    void the_audio_scan_asks_then_chains_the_rebuild()
    {
        QFETCH(int, answer);
        Frame frame(m_services);
        tw_test::TabHooks tab_hooks;
        RecordingRunner runner(frame.bus(), folder(u"audio"_s));
        QVERIFY(runner.ok);
        tw_test::MessageRecorder failures(tw_test::MessageBox::critical);
        QStringList asked;
        store_hooks::set_question([&](const QString &question) {
            asked << question;
            return answer != 0;
        });
        if (answer > 0)
            runner.exit_with(answer - 1);
        frame.emit_signal(shell_signals::sig_menu_action, {u"menu-rebuild-audio"_s});
        store_hooks::set_question({});

        QCOMPARE(asked,
                 QStringList{u"Scanning your audio library may take a long time depending "
                             "on size of your library.\n\nDo you really want to do this?"_s});
        const QStringList tail = {u"-c"_s, m_confdir, u"-u"_s, m_datadir, u"-d"_s, u"sqlite"_s};
        const QStringList scan =
            QStringList{runner.program, u"build_tables"_s, u"--scan_audio"_s, u"--audio_files"_s} +
            tail;
        const QStringList rebuild =
            QStringList{runner.program, u"build_tables"_s, u"--audio_files"_s} + tail;
        QTabWidget *tabs = frame.tab_bar().mainTabBar();
        if (answer == 0) {
            QTest::qWait(100);
            QCOMPARE(runner.lines(0), QList<QStringList>());
            QVERIFY(!tabs->isTabVisible(MT::Results));
            QVERIFY(frame.tab_bar().resultsText()->toPlainText().isEmpty());
        } else if (answer == 1) {
            QCOMPARE(runner.lines(2), (QList<QStringList>{scan, rebuild}));
            QVERIFY(failures.texts.isEmpty());
        } else {
            QTest::qWait(300);
            QCOMPARE(runner.lines(1), QList<QStringList>{scan});
            QCOMPARE(failures.texts.size(), 1);
            QVERIFY(
                failures.texts.at(0).startsWith(u"ERROR: External command failed, exit code: 3"_s));
        }
    }

    // The View entries flip one tab each, back and forth, and select nothing.
    void view_entries_toggle_their_tab_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("tab");
        QTest::newRow("index management") << u"menu-index-mgmt-tabs"_s << int(MT::IMgmt);
        QTest::newRow("editor") << u"menu-canon2file-tab"_s << int(MT::Edit);
        QTest::newRow("command output") << u"menu-command-output-tab"_s << int(MT::Results);
    }
    void view_entries_toggle_their_tab()
    {
        QFETCH(QString, action);
        QFETCH(int, tab);
        Frame frame(m_services);
        tw_test::TabHooks tab_hooks;
        QTabWidget *tabs = frame.tab_bar().mainTabBar();
        const QList<bool> before = visibility(tabs);
        const int current = tabs->currentIndex();
        QList<bool> flipped = before;
        flipped[tab] = !flipped[tab];

        frame.emit_signal(shell_signals::sig_menu_action, {action});
        QCOMPARE(visibility(tabs), flipped);
        frame.emit_signal(shell_signals::sig_menu_action, {action});
        QCOMPARE(visibility(tabs), before);
        QCOMPARE(tabs->currentIndex(), current);
    }

    // A manual selects the viewer first, then the viewer shows the compiled-in
    // guide under its title, also when a guide is shown already.
    void manuals_select_the_viewer_and_show_the_guide_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("title");
        QTest::newRow("documentation") << u"menu-tutorial"_s << u":/Documentation/tarnwick.pdf"_s
                                       << u"Tarnwick Musician's Assistant - Qt Lite Version"_s;
        QTest::newRow("quick start")
            << u"menu-quickstart-guide"_s << u":/Documentation/quickstart.pdf"_s
            << u"Tarnwick-Qt Quick-Start Guide"_s;
        QTest::newRow("configuration")
            << u"menu-configuration-guide"_s << u":/Documentation/configuration.pdf"_s
            << u"Tarnwick-Qt Configuration Guide"_s;
    }
    void manuals_select_the_viewer_and_show_the_guide()
    {
        QFETCH(QString, action);
        QFETCH(QString, resource);
        QFETCH(QString, title);
        Frame frame(m_services);
        tw_test::TabHooks tab_hooks;
        QStringList order;
        BusSpy selected(
            frame.bus(), text(shell_signals::sig_select_tab), 1,
            [&](const QVariantList &args) { order << u"select "_s % args.value(0).toString(); });
        BusSpy shown(frame.bus(), text(search_signals::sig_showFt), 3,
                     [&](const QVariantList &) { order << u"show"_s; });
        auto *viewer = frame.window().findChild<PDFViewer *>();
        QVERIFY(viewer);
        QTabWidget *tabs = frame.tab_bar().mainTabBar();

        for (int time = 0; time < 2; ++time) {
            tabs->setCurrentIndex(MT::SetList);
            frame.emit_signal(shell_signals::sig_menu_action, {action});
            QCOMPARE(tabs->currentIndex(), int(MT::Viewer));
        }
        const QString viewer_tab = QString::number(MT::Viewer);
        QCOMPARE(order, (QStringList{u"select "_s % viewer_tab, u"show"_s,
                                     u"select "_s % viewer_tab, u"show"_s}));
        QCOMPARE(shown.calls.at(0), (QVariantList{resource, QString(), title}));
        QCOMPARE(viewer->current_file(), resource);
        QVERIFY(viewer->page_count() > 0);
    }

    // The thumbnails entry asks the cover browser; an identifier no entry sends
    // prints its line and does nothing else.
    void thumbnails_and_unknown_identifiers()
    {
        Frame frame(m_services, Frame::Until::Registered);
        BusSpy thumbnails(frame.bus(), text(shell_signals::sig_make_thumbnails), 0);
        tw_test::CaptureStream out(stdout);
        tw_menu_actions::process_menu_action(u"make-thumbnails"_s);
        tw_menu_actions::process_menu_action(u"menu-nothing"_s);
        QCOMPARE(out.text(), u"ERROR: Unexpected menu action 'menu-nothing in tw_menu_actions\n"_s);
        QCOMPARE(thumbnails.calls.size(), 1);
    }

    // Exit asks the application to quit: the event loop ends with 0, and the main
    // window's close (which can still refuse) has run on the way.
    void exit_quits_through_the_window_close()
    {
        Frame frame(m_services);
        frame.window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame.window()));
        QTimer::singleShot(
            0, [&frame] { frame.emit_signal(shell_signals::sig_menu_action, {u"menu-exit"_s}); });
        // Should the quit go missing, the loop still ends, with a code that fails.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        guard.start(10'000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(frame.preparing_to_exit, 1);
        QVERIFY(!frame.window().isVisible());
    }

    // ---- Settings (last: the saves change the shared configuration)

    void settings_cancelled_applies_and_emits_nothing()
    {
        Frame frame(m_services);
        BusSpy roots(frame.bus(), text(shell_signals::sig_update_browsers_root), 0);
        BusSpy appearance(frame.bus(), text(core_signals::sig_appearance));
        const QString sheet = qApp->styleSheet();
        const QString file = tw_test::read_text(m_services.conf().config_file_path());
        {
            ModalAnswer answer(u"Cancel"_s);
            frame.emit_signal(shell_signals::sig_menu_action, {u"menu-configure"_s});
            QCOMPARE(answer.seen().value(0).title, u"Configuration Options"_s);
        }
        QCOMPARE(roots.calls.size(), 0);
        QCOMPARE(appearance.calls.size(), 0);
        QCOMPARE(qApp->styleSheet(), sheet);
        QCOMPARE(tw_test::read_text(m_services.conf().config_file_path()), file);
    }

    // Two roots changed: one update for the browsers, and the look stays.
    void settings_root_change_emits_one_update()
    {
        Frame frame(m_services);
        BusSpy roots(frame.bus(), text(shell_signals::sig_update_browsers_root), 0);
        BusSpy appearance(frame.bus(), text(core_signals::sig_appearance));
        const QString sheet = qApp->styleSheet();
        const QString music = folder(u"new music"_s);
        const QString midi = folder(u"new midi"_s);
        int shown = 0;
        {
            ModalAnswer answer(
                [&](QWidget *window) {
                    if (++shown > 1) { // a refused save would come back for ever
                        button(window, u"Cancel"_s)->click();
                        return;
                    }
                    auto *dlg = qobject_cast<ConfigPopup *>(window);
                    qobject_cast<QLineEdit *>(dlg->inputs().value(u"music_file_root"_s))
                        ->setText(music);
                    qobject_cast<QLineEdit *>(dlg->inputs().value(u"midi_file_root"_s))
                        ->setText(midi);
                    button(window, u"Save"_s)->click();
                },
                1);
            frame.emit_signal(shell_signals::sig_menu_action, {u"menu-configure"_s});
        }
        QCOMPARE(m_services.conf().val_text(u"music_file_root"_s), music);
        QCOMPARE(roots.calls.size(), 1);
        QCOMPARE(appearance.calls.size(), 0);
        QCOMPARE(qApp->styleSheet(), sheet);
    }

    // The theme alone: the sheet of the new theme applied and the icons re-tinted;
    // the browsers' roots and the widget style stay.
    void settings_theme_change_applies_the_theme()
    {
        Frame frame(m_services);
        BusSpy roots(frame.bus(), text(shell_signals::sig_update_browsers_root), 0);
        BusSpy appearance(frame.bus(), text(core_signals::sig_appearance));
        const QString old_theme = m_services.conf().val_text(u"theme"_s);
        const QString new_theme = old_theme == u"Light"_s ? u"Dark"_s : u"Light"_s;
        const QString style = base_style_name();
        {
            ModalAnswer answer(
                [&](QWidget *window) {
                    auto *dlg = qobject_cast<ConfigPopup *>(window);
                    auto *box = qobject_cast<QComboBox *>(dlg->inputs().value(u"theme"_s));
                    if (!box) {
                        button(window, u"Cancel"_s)->click();
                        return;
                    }
                    box->setCurrentText(new_theme);
                    button(window, u"Save"_s)->click();
                },
                1);
            frame.emit_signal(shell_signals::sig_menu_action, {u"menu-configure"_s});
        }
        QCOMPARE(m_services.conf().val_text(u"theme"_s), new_theme);
        QCOMPARE(appearance.calls, (QList<QVariantList>{{new_theme}}));
        QCOMPARE(qApp->styleSheet(), Config::appearance_sheet(new_theme));
        QCOMPARE(base_style_name(), style);
        QCOMPARE(roots.calls.size(), 0);
    }
};

QTEST_MAIN(TestMenu)
#include "test_tw_menu.moc"
