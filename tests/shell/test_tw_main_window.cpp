// The main window: the status text's cut as a table of texts, then the window in
// the wired frame on the offscreen platform (pages, status bar and its buttons,
// closing) and the placeholder pages.

#include "shell/tw_main_window.h"

#include "core/core_signals.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "media/tw_left_panel.h"
#include "resources/tw_resources_rc.h"
#include "search/MyGroupBox.h"
#include "search/tw_canon2file_tab.h"
#include "shell/tw_main_tabbar.h"
#include "shell/tw_search_panel.h"
#include "tests/shell/frame_fixture.h"
#include "tests/support/bus_spy.h"
#include "tests/support/capture_streams.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;
using tw_test::Frame;

namespace {

QString repeated(const QString &piece, int times)
{
    return piece.repeated(times);
}

// What a person sees of a status text.
QString visible(const QString &text)
{
    // Text without markup is shown as written, entities included. Only rich text goes through a
    // document, which drops the tags and turns an entity into one character.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

// There is no init() here: a test that needs a window builds its own frame, because some first
// change settings or constants that the frame reads while it is built. The cut and placeholder
// tests run without a frame.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    Services m_services;
    QTemporaryDir m_dir;
    std::unique_ptr<Frame> m_frame;

    Build_UI &window() const { return m_frame->window(); }

private slots:
    void initTestCase()
    {
        tw_resources_rc::init();
        QVERIFY(m_dir.isValid());
        tw_test::start_frame_services(m_services, m_dir.path());
    }

    // Runs after a failed test too, and does nothing where no frame was built.
    void cleanup() { m_frame.reset(); }

    void status_text_cut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString a200 = repeated(u"a"_s, 200);
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain 200 whole") << a200 << a200;
        // The mark comes on top of the 200 characters, so the result is 204 long.
        QTest::newRow("plain 201 cut") << a200 + u"b"_s << a200 + u" ..."_s;
        // Plain text shows "&amp;" as it is written: five characters each.
        QTest::newRow("plain ampersands count as written")
            << repeated(u"&amp;"_s, 41) << repeated(u"&amp;"_s, 40) + u" ..."_s;
        // Each of these takes two UTF-16 units, so the text is 402 units for 201 characters; the
        // cut goes by characters and must not split a pair.
        QTest::newRow("characters beyond the basic plane count once")
            << repeated(u"\U0001F3B5"_s, 201) << repeated(u"\U0001F3B5"_s, 200) + u" ..."_s;
        QTest::newRow("search counts stay whole")
            << u"<b>Music Index:</b> 12, <b>Audio:</b> 3, <b>Music Files:</b> 0"_s
            << u"<b>Music Index:</b> 12, <b>Audio:</b> 3, <b>Music Files:</b> 0"_s;
        QTest::newRow("tags are not counted")
            << u"<b>"_s + a200 + u"</b>"_s << u"<b>"_s + a200 + u"</b>"_s;
        // "Music Index:" and the space after it use 13 of the 200, which leaves 187 for the run of
        // a's. The mark goes inside the open elements, and then b and i are closed in reverse
        // order.
        QTest::newRow("the cut closes what it leaves open")
            << u"<b>Music Index:</b> <i><b>"_s + a200 + u"</b></i>"_s
            << u"<b>Music Index:</b> <i><b>"_s + repeated(u"a"_s, 187) + u" ...</b></i>"_s;
        // The a's use 100 and the line break none, so 100 of the c's remain. The b element is
        // closed already, so only i gets a closing tag, and the tail is dropped.
        QTest::newRow("a cut between elements leaves none open")
            << u"<b>"_s + repeated(u"a"_s, 100) + u"</b><br/><i>"_s + repeated(u"c"_s, 150) +
                   u"</i> tail"_s
            << u"<b>"_s + repeated(u"a"_s, 100) + u"</b><br/><i>"_s + repeated(u"c"_s, 100) +
                   u" ...</i>"_s;
        // The x is one character and each entity one more: 1 + 199 = 200.
        QTest::newRow("entities count as one character")
            << u"<b>x</b>"_s + repeated(u"&amp;"_s, 250)
            << u"<b>x</b>"_s + repeated(u"&amp;"_s, 199) + u" ..."_s;
        // The limit is reached just as the text ends: the closing tags stay and no mark is added.
        QTest::newRow("tags after the 200th character are kept")
            << u"<p><b>"_s + a200 + u"</b></p>"_s << u"<p><b>"_s + a200 + u"</b></p>"_s;
    }
    void status_text_cut()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString cut = status_text(text);
        QCOMPARE(cut, shown);
        // Whatever the markup, a person sees at most 200 characters and the " ...".
        const QString seen = visible(cut);
        // (A line break of the markup is no character of the text.)
        QVERIFY(QString(seen).remove(u'\n').toUcs4().size() <= 200 + 4);
        // The visible forms differ only when something was cut, and then the mark has to be the
        // last thing seen.
        if (visible(text) != seen)
            QVERIFY(seen.endsWith(u" ..."_s));
    }

    void the_window_at_start()
    {
        // The page gives the left panel the five roots of the settings.
        const QStringList root_keys = {u"music_file_root"_s, u"audio_file_root"_s,
                                       u"midi_file_root"_s, u"chordpro_file_root"_s,
                                       u"jjazz_file_root"_s};
        QMap<QString, QVariant> &values = m_services.conf().v;
        const QMap<QString, QVariant> saved = values;
        for (const QString &key : root_keys) {
            QVERIFY(QDir(m_dir.path()).mkpath(key));
            // The roots must be in the settings before the frame is built, because the panel gets
            // them during construction. They are real directories inside the temporary one.
            values.insert(key, m_dir.filePath(key));
        }
        m_frame = std::make_unique<Frame>(m_services);
        // Put back at once, so that a failing check below cannot carry these roots into other
        // tests. The panel is checked later against what it took while being built.
        values = saved;
        QCOMPARE(window().windowTitle(), Store().constants()->TW_Long_Title);
        QCOMPARE(window().pages()->tabPosition(), QTabWidget::West);
        QCOMPARE(window().pages()->count(), 2);
        QCOMPARE(window().pages()->tabText(0), u"Library"_s);
        QCOMPARE(window().pages()->tabText(1), u"Analysis"_s);
        QCOMPARE(window().pages()->currentWidget(), window().library());

        QCOMPARE(window().statusBar()->height(), 24);
        QVERIFY(window().statusBarLabel()->text().isEmpty());
        // The window has not been shown, so isVisible() would be false for each button; isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(!window().audio_button()->isHidden());
        QVERIFY(!window().midi_button()->isHidden());
        QVERIFY(window().fullscreen_button()->isHidden());
        QCOMPARE(window().audio_button()->text(), u"Audio"_s);
        QCOMPARE(window().midi_button()->text(), u"Midi"_s);
        QCOMPARE(window().fullscreen_button()->text(), u"Zoom"_s);
        QCOMPARE(window().fullscreen_button()->font().family(), u"Noto Color Emoji"_s);

        // The parts in their places, stand-ins where a module is not built yet.
        QVERIFY(window().findChild<QObject *>(u"mainMenu"_s));
        auto *search = window().findChild<TW_Search_Panel *>(u"search-panel"_s);
        QVERIFY(search);
        auto *left = window().findChild<TW_Left_Panel *>(u"leftPanel"_s);
        QVERIFY(left);
        QCOMPARE(left->minimumWidth(), 335);
        QCOMPARE(left->maximumWidth(), 335);
        // root_keys has to be in the order of the LT browse tabs: Browse_Music takes index 0, the
        // music root, and the others follow.
        for (int tab = LT::Browse_Music; tab <= LT::Browse_JJazz; ++tab)
            QCOMPARE(left->root(tab), m_dir.filePath(root_keys.at(tab - LT::Browse_Music)));
        auto *player_box = window().findChild<MyGroupBox *>();
        QVERIFY(player_box);
        QCOMPARE(player_box->title(), u"Audio Player"_s);
        QVERIFY(!player_box->isCheckable());
        for (const QString &name : {u"mainTitle"_s, u"subSubTitle"_s, u"subTitle"_s})
            QVERIFY2(window().findChild<QLabel *>(name), qPrintable(name));
        QCOMPARE(window().findChild<QLabel *>(u"subTitle"_s)->text(),
                 Store().constants()->TW_SubTitle);
    }

    void status_label_follows_the_status_signals()
    {
        m_frame = std::make_unique<Frame>(m_services);
        QLabel *label = window().statusBarLabel();
        m_frame->emit_signal(core_signals::sig_search_results, {u"<b>Music Index:</b> 12"_s});
        QCOMPARE(label->text(), u"<b>Music Index:</b> 12"_s);
        // The player's stop notice carries an empty text, which clears the label.
        m_frame->emit_signal(media_signals::sig_play_audio_local_stopped, {QString()});
        QVERIFY(label->text().isEmpty());
        m_frame->emit_signal(media_signals::sig_play_midi_started,
                             {QString(u"Midi: "_s + repeated(u"x"_s, 300))});
        // "Midi: " takes 6 of the 200 characters, so 194 x's are left before the mark; the label's
        // text goes through the same cut.
        QCOMPARE(label->text(), u"Midi: "_s + repeated(u"x"_s, 194) + u" ..."_s);
    }

    void audio_and_midi_buttons_follow_their_lists_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("audio") << u"audio"_s;
        QTest::newRow("midi") << u"midi"_s;
    }
    void audio_and_midi_buttons_follow_their_lists()
    {
        QFETCH(QString, which);
        m_frame = std::make_unique<Frame>(m_services);
        const bool audio = which == u"audio"_s;
        QToolButton *button = audio ? window().audio_button() : window().midi_button();
        QToolButton *other = audio ? window().midi_button() : window().audio_button();
        const char16_t *signal = audio ? media_signals::sig_update_meta_current_audio
                                       : media_signals::sig_update_meta_current_midi;
        const QVariantList one_entry = {
            QVariant(QStringList{u"Title"_s, u"Artist"_s, u"file.mp3"_s})};

        m_frame->emit_signal(signal, {QVariantList()});
        QVERIFY(button->isHidden());
        // The extra QVariant makes the whole list one argument of the signal, instead of making
        // each entry an argument.
        m_frame->emit_signal(signal, {QVariant(one_entry)});
        QVERIFY(!button->isHidden());
        m_frame->emit_signal(signal, {QVariantList()});
        QVERIFY(button->isHidden());
        QVERIFY(!other->isHidden());
    }

    void zoom_follows_the_two_announcements()
    {
        m_frame = std::make_unique<Frame>(m_services);
        QToolButton *zoom = window().fullscreen_button();
        m_frame->emit_signal(media_signals::sig_announce_do_fullscreen);
        QVERIFY(!zoom->isHidden());
        m_frame->emit_signal(media_signals::sig_announce_exit_fullscreen);
        QVERIFY(zoom->isHidden());
        // The key filter's requests reach the button after the viewer tab.
        m_frame->emit_signal(media_signals::sig_do_fullscreen);
        QVERIFY(!zoom->isHidden());
        m_frame->emit_signal(media_signals::sig_exit_fullscreen);
        QVERIFY(zoom->isHidden());
    }

    void the_buttons_send_their_requests()
    {
        m_frame = std::make_unique<Frame>(m_services, Frame::Until::Registered);
        BusSpy left(m_frame->bus(), QString::fromUtf16(shell_signals::sig_select_left_tab));
        BusSpy zoom(m_frame->bus(),
                    QString::fromUtf16(media_signals::sig_fullscreen_button_clicked), 0);
        QTest::mouseClick(window().audio_button(), Qt::LeftButton);
        QTest::mouseClick(window().midi_button(), Qt::LeftButton);
        // The zoom button is hidden at start; click() works without a visible button, where
        // mouseClick() sends mouse events to the widget.
        window().fullscreen_button()->click();
        QCOMPARE(left.firsts(), (QVariantList{int(LT::Audio_of_Title), int(LT::Midi_of_Title)}));
        QCOMPARE(zoom.count(), 1);
    }

    void closing_announces_preparing_to_exit()
    {
        m_frame = std::make_unique<Frame>(m_services);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QCOMPARE(m_frame->preparing_to_exit, 0);
        // close() returns true only if the window accepted the close.
        QVERIFY(window().close());
        QCOMPARE(m_frame->preparing_to_exit, 1);
        QVERIFY(!window().isVisible());
    }

    // Unsaved links in the canonical-to-file editor are not lost unasked: the
    // window's close asks, and so does a quit, which closes the window first. No
    // keeps the window (and the quit does not happen); Yes closes as usual.
    void closing_with_unsaved_links_asks_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("yes");
        QTest::newRow("close, No") << false << false;
        QTest::newRow("close, Yes") << false << true;
        // The quit branch holds only for No: it expects the event loop to go on until the second
        // timer, which a granted quit would prevent.
        QTest::newRow("quit, No") << true << false;
    }
    void closing_with_unsaved_links_asks()
    {
        QFETCH(bool, quit);
        QFETCH(bool, yes);
        m_frame = std::make_unique<Frame>(m_services);
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        Canon2FileTab *editor = m_frame->tab_bar().canon2File();
        // One row in each table, both selected and then linked, is enough to make the editor
        // dirty. The rows have to be there before selectRow() can pick them.
        editor->name_table()->update({my_table::Row{u"Real Book"_s}});
        editor->file_table()->update({my_table::Row{u"Real/RealBook.pdf"_s}});
        editor->name_table()->selectRow(0);
        editor->file_table()->selectRow(0);
        editor->link_button()->click();
        QVERIFY(editor->dirty());

        QStringList asked;
        // The hook answers in the user's place and notes each question. It holds a reference to
        // asked, so it must not be called after this function ends.
        store_hooks::set_question([&asked, yes](const QString &question) {
            asked << question;
            return yes;
        });
        // Stays false in the quit branch, which agrees with yes being false in that row.
        bool closed = false;
        if (quit) {
            // A refused close stops the quit; the second timer ends the loop.
            QTimer::singleShot(0, &window(), [] { QCoreApplication::quit(); });
            // Both timers fire inside exec(). After a refused quit the loop is still running at
            // 300 ms and ends with 7; a quit that went through would return 0 and fail the
            // comparison.
            QTimer::singleShot(300, &window(), [] { QCoreApplication::exit(7); });
            QCOMPARE(QCoreApplication::exec(), 7);
        } else {
            closed = window().close();
        }
        // Removed before the checks below, since a failing one returns from the function at once.
        store_hooks::set_question({});
        // One question only: a quit that closes the window must not ask a second time.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(u"not saved"_s), qPrintable(asked[0]));
        QCOMPARE(closed, yes);
        QCOMPARE(window().isVisible(), !yes);
        // A refused close must not announce the exit, because the program goes on running.
        QCOMPARE(m_frame->preparing_to_exit, yes ? 1 : 0);
        QCOMPARE(editor->dirty(), !yes);
    }

    void an_unknown_platform_is_reported_and_uses_the_linux_font()
    {
        Const *constants = Store().constants();
        const QString platform = constants->Platform;
        // The constants are shared, so this change reaches the frame built below and has to be
        // undone afterwards.
        constants->Platform = u"Unknown"_s;
        tw_test::CaptureStream err(stderr);
        m_frame = std::make_unique<Frame>(m_services);
        const QString printed = err.text();
        // Restored ahead of the comparisons, so a failure there does not leave the unknown
        // platform to later tests.
        constants->Platform = platform;
        QCOMPARE(printed, u"ERROR-DEV: Unexpected value for s.Const.Platform\n"_s);
        QCOMPARE(window().audio_button()->font().family(), u"Noto Color Emoji"_s);
    }

    void placeholder_pages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("starts");
        QTest::newRow("analysis") << u"analysis"_s << u"Analysis tab is a placeholder"_s;
        QTest::newRow("index management")
            << u"index"_s << u"The Index Management feature supports development"_s;
    }
    void placeholder_pages()
    {
        QFETCH(QString, page);
        QFETCH(QString, starts);
        QWidget holder;
        holder.resize(900, 400);
        // The holder lives on the stack and the layout makes it the parent of the page, so the
        // page is deleted with it.
        auto *layout = new QVBoxLayout(&holder);
        // The two pages are different types; casting one to QWidget lets the conditional convert
        // the other.
        QWidget *content = page == u"analysis"_s ? static_cast<QWidget *>(new AnalysisTab)
                                                 : new IndexManagementTab;
        layout->addWidget(content);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        auto *box = content->findChild<QPlainTextEdit *>();
        QVERIFY(box);
        QVERIFY(box->toPlainText().startsWith(starts));
        QVERIFY(box->isReadOnly());
        const QString before = box->toPlainText();
        box->setFocus();
        // The box has the focus and gets the keys, so unchanged text shows that it refuses them.
        QTest::keyClicks(box, u"typed"_s);
        QCOMPARE(box->toPlainText(), before);
        // At the left of the page, at its preferred width, not across the page.
        QVERIFY(box->mapTo(&holder, QPoint()).x() < 40);
        // The holder is 900 wide, so a box stretched across it would differ from its size hint.
        QCOMPARE(box->width(), box->sizeHint().width());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_tw_main_window.moc"
