// The search panel on a bus of the test's own, which also carries the signals that
// feed the panel's slots (wired as the wiring table wires them) and the two set-list
// signals that the set list's tab registers in the application. What the panel
// sends is heard by spies on the bus, as its receivers would hear it; input comes
// from QTest keys and clicks on the offscreen platform.

#include "shell/tw_search_panel.h"

#include "core/Store.h"
#include "media/media_signals.h"
#include "search/MyGroupBox.h"
#include "search/search_signals.h"
#include "shell/shell_signals.h"
#include "tests/support/bus_spy.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using tw_test::BusSpy;

namespace {

// The signal and slot names are UTF-16 constants, while the bus functions called here take
// QString. No length is passed, so the characters must end with a zero.
QString text(const char16_t *chars)
{
    return QString::fromUtf16(chars);
}

namespace hs = shell_signals;
namespace ms = media_signals;
namespace ss = search_signals;

// The payload of a request: seven texts, then None, Titles, Canonicals, Srcs, join.
QVariantList payload(const QStringList &texts, int dedup, int join)
{
    // The result has twelve values, 7 + 4 + 1, in the order the request signal carries them. An
    // exact QCOMPARE against it therefore checks position and number as well as content.
    QVariantList values;
    for (const QString &value : texts)
        values << value;
    // One of the four choices is 1 and the others are 0: dedup 2 gives 0, 0, 1, 0. A dedup outside
    // 0 to 3 would give four zeros, a payload with no choice at all.
    for (int i = 0; i < 4; ++i)
        values << (i == dedup ? 1 : 0);
    values << join;
    return values;
}

// Seven default-constructed strings, one per field in the order of fields(). Tests copy the list
// and fill in single positions; a null QString compares equal to the empty text of an untouched
// field.
const QStringList no_texts = QStringList(7);

// Holds one panel together with its bus, its window and a spy for each of the five signals under
// test. The bus is published in the Store as "sigman", and the destructor sets that entry to null
// instead of restoring an earlier one, so two of these objects must not overlap in time.
class PanelOnBus {
public:
    PanelOnBus()
    {
        // This comes before the panel is built: the panel receives only its parent widget, so the
        // Store is where it can get the bus.
        Store().set_service(u"sigman"_s, &bus);
        bus.set_output([this](const QString &line) { trace << line; });
        // Tracing is on only while the panel is being built. Names registered further down, for
        // the set list and the feeders, stay out of the trace, so registered() lists the panel's
        // own names alone.
        bus.set_verbose(true);
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        panel = new TW_Search_Panel(window.get());
        panel->setObjectName(u"search-panel"_s);
        layout->addWidget(panel);
        bus.set_verbose(false);

        // The set list's tab registers the two signals the panel sends for it.
        bus.register_signal(text(ss::sig_setlist_add), PayloadKinds{PayloadKind::Text});
        // The panel sends these two signals without registering them itself, so the fixture has to
        // put them on the bus before any test makes the panel emit one.
        bus.register_signal(text(ss::sig_setlist_add_select), PayloadKinds{PayloadKind::Text});
        // The feeders of the panel's slots.
        const std::pair<const char16_t *, const char16_t *> feeds[] = {
            {ms::sig_update_src_offset, hs::slot_update_src_offset},
            {ms::sig_set_src_offset_visible, hs::slot_set_src_offset_visible},
            {ss::sig_setlist_update_add_select, hs::slot_setlist_update_add_select},
            {ss::sig_setlist_select_add_select, hs::slot_setlist_select_add_select},
            {hs::sig_title_focus, hs::slot_title_focus},
        };
        // Each feeder signal is registered here and then connected to a slot name that the panel
        // registered in its constructor, which is why the loop comes after the panel is created.
        for (const auto &[signal, slot] : feeds) {
            bus.register_signal(text(signal), PayloadKinds{PayloadKind::Object});
            bus.connect(text(signal), text(slot));
        }
        // The twelve matches the length of the list built by payload().
        requests = std::make_unique<BusSpy>(bus, text(hs::sig_search_box_return_pressed), 12);
        stops = std::make_unique<BusSpy>(bus, text(hs::sig_stop_media), 0);
        src_changes = std::make_unique<BusSpy>(bus, text(hs::sig_src_offset_changed));
        adds = std::make_unique<BusSpy>(bus, text(ss::sig_setlist_add));
        // This spy also forwards the chosen name to on_add_select, so that a test can play the set
        // list and answer while the panel's emission is still running.
        add_selects = std::make_unique<BusSpy>(bus, text(ss::sig_setlist_add_select), 1,
                                               [this](const QVariantList &args) {
                                                   // Most tests leave the hook empty, and calling an
                                                   // empty std::function throws std::bad_function_call.
                                                   // The member is read at each emission, so a test may
                                                   // set it after construction.
                                                   if (on_add_select)
                                                       on_add_select(args.value(0).toString());
                                               });
    }
    ~PanelOnBus()
    {
        // Deleting the window also deletes the panel, its child, while the bus is still alive and
        // in the Store. Only then is the Store entry cleared, before the bus itself goes away as a
        // member; the other order would leave the panel's destruction without a registered bus.
        window.reset();
        Store().set_service<SigMan>(u"sigman"_s, nullptr);
    }
    // The Store holds the address of the bus member and lambdas capture this, so the object has to
    // stay where it was built.
    PanelOnBus(const PanelOnBus &) = delete;
    PanelOnBus &operator=(const PanelOnBus &) = delete;

    // The outer braces at the call sites form the argument list: {QStringList()} is one argument,
    // an empty list of names, whereas leaving args out sends no argument.
    void send(const char16_t *signal, const QVariantList &args = {})
    {
        bus.emit_signal(text(signal), args);
    }
    // The result is returned for the caller to check, because QVERIFY leaves only the function it
    // stands in; a failure inside this helper would not stop the test.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Everything the panel sent, of every kind.
    qsizetype emissions() const
    {
        // Signals the tests send to the panel are not counted, only the five kinds that the panel
        // sends. Comparing this sum with an exact number shows that nothing extra went out beside
        // the expected signal.
        return requests->count() + stops->count() + src_changes->count() + adds->count() +
               add_selects->count();
    }
    QList<QLineEdit *> fields() const
    {
        // The order is that of the first seven values of the request, so one index serves both as
        // the field and as its position in the payload: 5 is Src in either.
        return {panel->title(), panel->composer(), panel->lyricist(), panel->artist(),
                panel->album(), panel->src(),      panel->canonical()};
    }
    QList<QRadioButton *> radios() const
    {
        // The order is that of the four choices in the request, so the index of a button is the
        // dedup argument of payload(): clicking button 3, Srcs, must give 0, 0, 0, 1.
        return {panel->xdup_none(), panel->xdup_titles(), panel->xdup_canonicals(),
                panel->xdup_srcs()};
    }
    // The registered names, in order, as the bus traced them.
    QStringList registered() const
    {
        QStringList names;
        // Only lines that begin with "Register" count. The name is the first word after the first
        // colon: a line "Register slot: abc def" would yield "abc". This depends on the wording of
        // the bus trace, so a change there breaks the registration test although the panel is
        // unchanged.
        for (const QString &line : trace)
            if (line.startsWith(u"Register"_s))
                names << line.section(u':', 1).trimmed().section(u' ', 0, 0);
        return names;
    }

    // Members are destroyed in reverse order of declaration. The bus stands first so that it
    // outlives the spies, which were built on it.
    SigMan bus;
    QStringList trace;
    std::unique_ptr<QWidget> window;
    TW_Search_Panel *panel = nullptr;
    std::unique_ptr<BusSpy> requests, stops, src_changes, adds, add_selects;
    // What the set list does when it hears sig_setlist_add_select.
    std::function<void(const QString &)> on_add_select;
};

} // namespace

// Every test builds a PanelOnBus of its own, so no form state or recorded call carries over from
// one test or data row to the next. A function ending in _data supplies the rows for the function
// of the same name without that ending.
class TestTwSearchPanel : public QObject {
    Q_OBJECT

private slots:
    void registers_slots_first_then_signals();
    void a_second_panel_is_refused();
    void the_form_at_start();
    void return_in_a_field_sends_its_text_as_it_stands_data();
    void return_in_a_field_sends_its_text_as_it_stands();
    void every_trigger_sends_the_whole_form_data();
    void every_trigger_sends_the_whole_form();
    void the_radio_already_on_sends_the_same_request_again();
    void these_send_no_request_data();
    void these_send_no_request();
    void clear_empties_the_seven_fields_and_nothing_else();
    void stop_media_sends_one_stop();
    void src_chooser_exchange_with_the_handler();
    void setlist_chooser_refill_and_selection();
    void setlist_chooser_user_choice_and_the_set_lists_answer();
    void add_sends_the_chooser_text_data();
    void add_sends_the_chooser_text();
    void title_focus_slot_takes_the_focus_back();
    void exit_quits_the_application_closing_its_windows();
};

void TestTwSearchPanel::registers_slots_first_then_signals()
{
    PanelOnBus p;
    const QStringList expected = {text(hs::slot_update_src_offset),
                                  text(hs::slot_set_src_offset_visible),
                                  text(hs::slot_setlist_update_add_select),
                                  text(hs::slot_setlist_select_add_select),
                                  text(hs::slot_title_focus),
                                  text(hs::sig_search_box_return_pressed),
                                  text(hs::sig_stop_media),
                                  text(hs::sig_src_offset_changed),
                                  text(hs::sig_add_title_to_setlist)};
    // The lists are compared element by element, so the order of registration is checked too: the
    // five slots come first, then the four signals.
    QCOMPARE(p.registered(), expected);
    // Nothing sends sig_add_title_to_setlist; it stays registered for the wiring.
    QVERIFY(p.bus.sig_registered(text(hs::sig_add_title_to_setlist)));
}

void TestTwSearchPanel::a_second_panel_is_refused()
{
    PanelOnBus p;
    // The first panel is still alive and its names are taken on the bus that the Store hands out.
    // The constructor has to fail with BusError, not go on with a panel that is only partly
    // registered.
    QVERIFY_THROWS_EXCEPTION(BusError, TW_Search_Panel second);
}

void TestTwSearchPanel::the_form_at_start()
{
    PanelOnBus p;
    QVERIFY(p.show());
    TW_Search_Panel &panel = *p.panel;

    // In the order of fields(): the last two, Src and Canonical, carry no object name. The null
    // QString in the list compares equal to their empty name.
    const QStringList names = {u"titleLineEdit"_s, u"composer"_s, u"lyricist"_s, u"artist"_s,
                               u"album"_s,         QString(),     QString()};
    for (qsizetype i = 0; i < names.size(); ++i) {
        QLineEdit *field = p.fields().at(i);
        QCOMPARE(field->objectName(), names.at(i));
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->toolTip().isEmpty() && field->placeholderText().isEmpty());
        QCOMPARE(field->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(field->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    QCOMPARE(panel.title()->width(), 150);

    QVERIFY(panel.alsoSearchCheckBox()->isChecked());
    QCOMPARE(panel.alsoSearchCheckBox()->text(), u"Also Search Audio Title in Music"_s);
    QVERIFY(panel.xdup_none()->isChecked());
    QVERIFY(panel.xdup_none()->group() && panel.xdup_none()->group()->exclusive());
    for (QRadioButton *radio : p.radios())
        QCOMPARE(radio->group(), panel.xdup_none()->group());

    QCOMPARE(panel.src_offset()->objectName(), u"srcOffset"_s);
    QVERIFY(!panel.src_offset()->isEditable());
    QCOMPARE(panel.src_offset()->count(), 0);
    QCOMPARE(panel.src_offset()->currentIndex(), -1);
    // isHidden() tells whether the box itself was hidden, regardless of its parents, so the check
    // does not depend on the state of the window around it.
    QVERIFY(panel.src_group_box()->isHidden());
    QCOMPARE(panel.src_group_box()->title(), u"Src"_s);
    QVERIFY(panel.setlist_add_select()->isEditable());
    QCOMPARE(panel.setlist_add_select()->count(), 0);
    QCOMPARE(panel.src_offset()->height(), 28);
    QCOMPARE(panel.setlist_add_select()->height(), 28);

    // The boxes, row by row, with what each holds left to right; not one checkable.
    const auto contents = [](const QWidget *box) {
        // Labels and buttons, check boxes and radio buttons included, are described by their text;
        // other widgets by object name, or by class name when they have none. The unnamed Src
        // field thus reads "QLineEdit". Layout items without a widget are skipped.
        QStringList seen;
        for (int i = 0; i < box->layout()->count(); ++i) {
            QWidget *w = box->layout()->itemAt(i)->widget();
            if (auto *label = qobject_cast<QLabel *>(w))
                seen << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                seen << button->text();
            else if (w)
                seen << (w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName());
        }
        return seen;
    };
    auto *rows = qobject_cast<QVBoxLayout *>(panel.layout());
    QVERIFY(rows);
    QCOMPARE(rows->count(), 2);
    QStringList seen;
    for (int r = 0; r < rows->count(); ++r) {
        QLayout *row = rows->itemAt(r)->layout();
        QVERIFY(row);
        for (int i = 0; i < row->count(); ++i) {
            QLayoutItem *item = row->itemAt(i);
            // A spacer is checked and then skipped, so the list in seen holds group boxes only.
            if (QSpacerItem *spacer = item->spacerItem()) {
                // The last item only: it keeps the boxes to the left.
                QCOMPARE(i, row->count() - 1);
                QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
                continue;
            }
            auto *box = qobject_cast<MyGroupBox *>(item->widget());
            QVERIFY(box);
            QVERIFY(!box->isCheckable());
            QCOMPARE(box->layout()->alignment(), Qt::AlignLeft);
            // The title and the contents go into one arg() call, which fills both places in a
            // single pass, so a percent sign within the title could not be taken for another
            // placeholder. A resulting line reads "2 | Add Title to Setlist: Add, QComboBox".
            seen << u"%1 | %2: %3"_s.arg(r + 1).arg(box->title(), contents(box).join(u", "_s));
        }
    }
    QCOMPARE(seen,
             (QStringList{
                 u"1 | Search Indexes, Media Filenames: Title:, titleLineEdit"_s,
                 u"1 | Search Music Index: Composer:, composer, Lyricist:, lyricist"_s,
                 u"1 | Search Audio Index for Artist/Album, ChordPro Index for Artist: Artist:, "
                 "artist, Album:, album, Also Search Audio Title in Music"_s,
                 u"1 | Src: srcOffset"_s,
                 u"2 | Controls: Search, Clear, Stop Media, Exit"_s,
                 u"2 | Exclude Duplicates: None, Titles, Canonicals, Srcs"_s,
                 u"2 | Filter Music Index By: Src:, QLineEdit, Canonical:, QLineEdit"_s,
                 u"2 | Add Title to Setlist: Add, QComboBox"_s,
             }));
    for (QLabel *label : panel.findChildren<QLabel *>()) {
        QCOMPARE(label->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(label->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    // The style sheet finds the buttons through the panel's name, not their own.
    for (QPushButton *button : panel.findChildren<QPushButton *>())
        QVERIFY2(button->objectName().isEmpty() && button->toolTip().isEmpty(),
                 qPrintable(button->text()));
    // Building, filling and showing the form must not look like user input to the receivers.
    QCOMPARE(p.emissions(), 0);
}

void TestTwSearchPanel::return_in_a_field_sends_its_text_as_it_stands_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    const QStringList names = {u"title"_s, u"composer"_s, u"lyricist"_s, u"artist"_s,
                               u"album"_s, u"src"_s,      u"canonical"_s};
    // Blanks around the words stay: the request carries the text untrimmed.
    const QStringList typed = {u"  Autumn Leaves "_s, u"Kosma"_s, u"Mercer"_s,
                               u"Chet Baker "_s,      u"Chet"_s,  u"Swv"_s,
                               u" Real Book Vol 1"_s};
    // The loop index is the field's position in fields(), and the field name becomes the row's
    // tag, so a failure names the field concerned.
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names.at(i))) << i << typed.at(i);
}

void TestTwSearchPanel::return_in_a_field_sends_its_text_as_it_stands()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    PanelOnBus p;
    QLineEdit *edit = p.fields().at(field);
    QTest::keyClicks(edit, typed);
    // Typing alone must stay silent; the request belongs to Return. The window is not shown in
    // this test, as the keys are sent directly to the field.
    QCOMPARE(p.requests->count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);

    QStringList texts = no_texts;
    texts[field] = typed;
    // The 0 and the 1 are the form's starting state: None chosen and the join flag on. For the
    // artist row the fourth text is "Chet Baker " with its trailing blank, the other six are
    // empty, and 1, 0, 0, 0, 1 follow.
    QCOMPARE(p.requests->calls, (QList<QVariantList>{payload(texts, 0, 1)}));
    // The text stays in the field after the request.
    QCOMPARE(edit->text(), typed);
}

void TestTwSearchPanel::every_trigger_sends_the_whole_form_data()
{
    // A trigger acts on the panel; the form around it is the same each time.
    using Trigger = std::function<void(PanelOnBus &)>;
    // The column holds a std::function, and QFETCH must ask for exactly the type stored here. The
    // alias of the same name in the test function therefore has to stay identical to this one.
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<int>("dedup");
    const QStringList names = {u"title"_s, u"composer"_s, u"lyricist"_s, u"artist"_s,
                               u"album"_s, u"src"_s,      u"canonical"_s};
    // These rows expect dedup 1 because the test function chooses Titles before it runs the
    // trigger, and pressing Return must not alter that choice.
    for (int i = 0; i < names.size(); ++i)
        QTest::addRow("Return in %s", qPrintable(names.at(i)))
            << Trigger([i](PanelOnBus &p) { QTest::keyClick(p.fields().at(i), Qt::Key_Return); })
            << 1;
    QTest::newRow("keypad Enter in title")
        << Trigger([](PanelOnBus &p) { QTest::keyClick(p.panel->title(), Qt::Key_Enter); }) << 1;
    QTest::newRow("Search") << Trigger([](PanelOnBus &p) {
        QTest::mouseClick(p.panel->search_button(), Qt::LeftButton);
    }) << 1;
    const QStringList radios = {u"None"_s, u"Titles"_s, u"Canonicals"_s, u"Srcs"_s};
    // Here the expected choice is the button's own index. The Titles row clicks a button that is
    // already on, since the test has chosen Titles beforehand, and still expects a request.
    for (int i = 0; i < radios.size(); ++i)
        QTest::addRow("radio %s", qPrintable(radios.at(i)))
            << Trigger([i](PanelOnBus &p) { QTest::mouseClick(p.radios().at(i), Qt::LeftButton); })
            << i;
    // The keyboard's way to a radio button gives the same request.
    QTest::newRow("radio Srcs by Space") << Trigger([](PanelOnBus &p) {
        p.radios().at(3)->setFocus();
        QTest::keyClick(p.radios().at(3), Qt::Key_Space);
    }) << 3;
}

void TestTwSearchPanel::every_trigger_sends_the_whole_form()
{
    using Trigger = std::function<void(PanelOnBus &)>;
    QFETCH(Trigger, trigger);
    QFETCH(int, dedup);
    PanelOnBus p;
    QVERIFY(p.show());
    const QStringList texts = {u"Blue Moon"_s, u"Rodgers"_s, u"Hart"_s,     u"Ella"_s,
                               u"Songbook"_s,  u"Fak"_s,     u"Fake Book"_s};
    for (int i = 0; i < texts.size(); ++i)
        p.fields().at(i)->setText(texts.at(i));
    // The form as the user left it: Titles chosen, the join flag turned off, a
    // state that only the request itself (not a trigger) carries.
    p.panel->xdup_titles()->setChecked(true);
    QTest::mouseClick(p.panel->alsoSearchCheckBox(), Qt::LeftButton);
    QVERIFY(!p.panel->alsoSearchCheckBox()->isChecked());
    // Only the requests are forgotten here. The other four spies keep what they heard, so anything
    // the preparation had sent on them would show up in the emissions count below.
    p.requests->calls.clear();

    trigger(p);
    // For the row "radio Srcs" this is the seven texts, then 0, 0, 0, 1, and a final 0 for the
    // join flag turned off above.
    QCOMPARE(p.requests->calls, (QList<QVariantList>{payload(texts, dedup, 0)}));
    QCOMPARE(p.emissions(), 1);
}

void TestTwSearchPanel::the_radio_already_on_sends_the_same_request_again()
{
    PanelOnBus p;
    QVERIFY(p.show());
    p.panel->title()->setText(u"Solar"_s);
    QTest::mouseClick(p.panel->xdup_canonicals(), Qt::LeftButton);
    // In an exclusive group a second click leaves the button on, so its checked state does not
    // change. The request must therefore follow the click; tied to a change of state it would be
    // sent only once.
    QTest::mouseClick(p.panel->xdup_canonicals(), Qt::LeftButton);
    QStringList texts = no_texts;
    texts[0] = u"Solar"_s;
    QCOMPARE(p.requests->calls, (QList<QVariantList>{payload(texts, 2, 1), payload(texts, 2, 1)}));
    QVERIFY(p.panel->xdup_canonicals()->isChecked());
}

void TestTwSearchPanel::these_send_no_request_data()
{
    using Action = std::function<void(PanelOnBus &)>;
    QTest::addColumn<Action>("action");
    QTest::newRow("toggling the join flag") << Action([](PanelOnBus &p) {
        // Two clicks turn the flag off and on again, so both directions are covered.
        QTest::mouseClick(p.panel->alsoSearchCheckBox(), Qt::LeftButton);
        QTest::mouseClick(p.panel->alsoSearchCheckBox(), Qt::LeftButton);
    });
    QTest::newRow("typing without Return") << Action([](PanelOnBus &p) {
        QTest::keyClicks(p.panel->title(), u"Misty"_s);
        // Tab moves the focus away, upon which a QLineEdit reports that editing has finished. A
        // request tied to that event instead of to Return would be caught by this row.
        QTest::keyClick(p.panel->title(), Qt::Key_Tab);
    });
    QTest::newRow("Return in the set-list chooser") << Action([](PanelOnBus &p) {
        p.panel->setlist_add_select()->setFocus();
        QTest::keyClicks(p.panel->setlist_add_select()->lineEdit(), u"Gig"_s);
        QTest::keyClick(p.panel->setlist_add_select()->lineEdit(), Qt::Key_Return);
    });
    QTest::newRow("Clear") << Action([](PanelOnBus &p) {
        p.panel->title()->setText(u"Misty"_s);
        QTest::mouseClick(p.panel->clear_button(), Qt::LeftButton);
    });
    QTest::newRow("Stop Media") << Action(
        [](PanelOnBus &p) { QTest::mouseClick(p.panel->stop_media_button(), Qt::LeftButton); });
    QTest::newRow("Add") << Action(
        [](PanelOnBus &p) { QTest::mouseClick(p.panel->add_button(), Qt::LeftButton); });
}

void TestTwSearchPanel::these_send_no_request()
{
    using Action = std::function<void(PanelOnBus &)>;
    QFETCH(Action, action);
    PanelOnBus p;
    QVERIFY(p.show());
    action(p);
    // Only requests are counted, not all emissions, because rows such as Stop Media and Add
    // rightly send a signal of another kind.
    QCOMPARE(p.requests->count(), 0);
}

void TestTwSearchPanel::clear_empties_the_seven_fields_and_nothing_else()
{
    PanelOnBus p;
    QVERIFY(p.show());
    for (QLineEdit *field : p.fields())
        field->setText(u"x"_s);
    // Everything outside the seven fields is moved away from its starting state: Srcs instead of
    // None, the flag off, the Src box shown, and Jam, which is not the first entry. A Clear that
    // reset too much would be visible in the checks that follow.
    p.panel->xdup_srcs()->setChecked(true);
    p.panel->alsoSearchCheckBox()->setChecked(false);
    p.send(ms::sig_update_src_offset, {QStringList{u"Swv"_s, u"Buf"_s}});
    p.send(ms::sig_set_src_offset_visible, {1});
    p.send(ss::sig_setlist_update_add_select, {QStringList{u"Gig"_s, u"Jam"_s}});
    p.send(ss::sig_setlist_select_add_select, {u"Jam"_s});

    QTest::mouseClick(p.panel->clear_button(), Qt::LeftButton);
    for (QLineEdit *field : p.fields())
        QVERIFY(field->text().isEmpty());
    QVERIFY(p.panel->xdup_srcs()->isChecked());
    QVERIFY(!p.panel->alsoSearchCheckBox()->isChecked());
    QCOMPARE(p.panel->src_offset()->count(), 2);
    QCOMPARE(p.panel->src_offset()->currentText(), u"Swv"_s);
    QVERIFY(!p.panel->src_group_box()->isHidden());
    QCOMPARE(p.panel->setlist_add_select()->currentText(), u"Jam"_s);
    QCOMPARE(p.emissions(), 0);
}

void TestTwSearchPanel::stop_media_sends_one_stop()
{
    PanelOnBus p;
    QVERIFY(p.show());
    QTest::mouseClick(p.panel->stop_media_button(), Qt::LeftButton);
    // The inner braces are one call without arguments; the expected value is a list of one empty
    // list, not an empty list.
    QCOMPARE(p.stops->calls, (QList<QVariantList>{{}}));
    QCOMPARE(p.emissions(), 1);
}

void TestTwSearchPanel::src_chooser_exchange_with_the_handler()
{
    PanelOnBus p;
    QVERIFY(p.show());
    QComboBox *chooser = p.panel->src_offset();

    // A refill while the box is hidden keeps it hidden and announces no choice.
    p.send(ms::sig_update_src_offset, {QStringList{u"Swv"_s, u"Buf"_s, u"Skr"_s}});
    QVERIFY(p.panel->src_group_box()->isHidden());
    QCOMPARE(chooser->count(), 3);
    QCOMPARE(chooser->currentIndex(), 0);
    p.send(ms::sig_set_src_offset_visible, {1});
    QVERIFY(!p.panel->src_group_box()->isHidden());
    QCOMPARE(p.src_changes->count(), 0);

    // The user's choices, by keyboard: each change is its 0-based position.
    chooser->setFocus();
    // The refill left position 0 current, so Down, Down, Up passes through 1, 2 and 1.
    QTest::keyClick(chooser, Qt::Key_Down);
    QTest::keyClick(chooser, Qt::Key_Down);
    QTest::keyClick(chooser, Qt::Key_Up);
    QCOMPARE(p.src_changes->firsts(), (QVariantList{1, 2, 1}));
    // Choosing the entry already current is no change.
    chooser->setCurrentIndex(1);
    // QComboBox reports an index change only when the index differs from the current one, so the
    // count stays at the three keyboard choices.
    QCOMPARE(p.src_changes->count(), 3);

    // The handler's next show: emptied and hidden, still without a word.
    p.send(ms::sig_update_src_offset, {QStringList()});
    p.send(ms::sig_set_src_offset_visible, {0});
    QCOMPARE(chooser->count(), 0);
    QCOMPARE(chooser->currentIndex(), -1);
    QVERIFY(p.panel->src_group_box()->isHidden());
    // A refill from one list to another makes the new first code current, silently.
    p.send(ms::sig_update_src_offset, {QStringList{u"Buf"_s}});
    p.send(ms::sig_update_src_offset, {QStringList{u"Skr"_s, u"Swv"_s}});
    QCOMPARE(chooser->currentText(), u"Skr"_s);
    // Emptying and filling a QComboBox changes its current index, first to -1 and then to 0. The
    // panel must keep these changes to itself, or the handler would take its own refill for a
    // choice by the user.
    QCOMPARE(p.src_changes->count(), 3);
    QCOMPARE(p.emissions(), 3);
}

void TestTwSearchPanel::setlist_chooser_refill_and_selection()
{
    PanelOnBus p;
    QVERIFY(p.show());
    QComboBox *chooser = p.panel->setlist_add_select();

    p.send(ss::sig_setlist_update_add_select, {QStringList{u"Gig"_s, u"Jam"_s, u"Practice"_s}});
    QCOMPARE(chooser->count(), 3);
    QCOMPARE(chooser->currentText(), u"Gig"_s);
    p.send(ss::sig_setlist_select_add_select, {u"Practice"_s});
    QCOMPARE(chooser->currentIndex(), 2);

    // A name the chooser does not hold leaves the entry and the edit line as they
    // were, a half-typed name included; so does a name that differs only in case.
    chooser->lineEdit()->setText(u"Prac"_s);
    p.send(ss::sig_setlist_select_add_select, {u"Wedding"_s});
    p.send(ss::sig_setlist_select_add_select, {u"jam"_s});
    // In an editable combo box the current index and the edit line are separate: the index still
    // points to Practice while currentText() returns the typed "Prac". Both are checked, since a
    // selection by text could overwrite the line even when no entry matches.
    QCOMPARE(chooser->currentIndex(), 2);
    QCOMPARE(chooser->currentText(), u"Prac"_s);

    // An empty list of names empties the chooser.
    p.send(ss::sig_setlist_update_add_select, {QStringList()});
    QCOMPARE(chooser->count(), 0);
    QCOMPARE(chooser->currentIndex(), -1);
    // None of it was the user's doing, so none of it was announced.
    QCOMPARE(p.emissions(), 0);
}

void TestTwSearchPanel::setlist_chooser_user_choice_and_the_set_lists_answer()
{
    PanelOnBus p;
    QVERIFY(p.show());
    QComboBox *chooser = p.panel->setlist_add_select();
    p.send(ss::sig_setlist_update_add_select, {QStringList{u"Gig"_s, u"Jam"_s}});
    // The set list answers a choice with the same name, as it does in the
    // application; the answer must not come back as another choice.
    p.on_add_select = [&p](const QString &name) {
        // The answer is sent from inside the spy, while the choice is still being delivered. If
        // the panel announced it as a new choice, the two sides would keep answering each other.
        p.send(ss::sig_setlist_select_add_select, {name});
    };

    chooser->setFocus();
    // The refill made Gig current, so one Down moves to Jam.
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(p.add_selects->firsts(), (QVariantList{u"Jam"_s}));
    QCOMPARE(chooser->currentText(), u"Jam"_s);

    // A new name typed and confirmed with Return becomes the last entry.
    chooser->lineEdit()->selectAll();
    // The old text is selected first, so typing replaces it; otherwise the keys would be added to
    // "Jam".
    QTest::keyClicks(chooser->lineEdit(), u"Wedding"_s);
    QTest::keyClick(chooser->lineEdit(), Qt::Key_Return);
    QCOMPARE(p.add_selects->firsts(), (QVariantList{u"Jam"_s, u"Wedding"_s}));
    QCOMPARE(chooser->count(), 3);
    QCOMPARE(chooser->itemText(2), u"Wedding"_s);

    // An existing name typed makes its entry current.
    chooser->lineEdit()->selectAll();
    QTest::keyClicks(chooser->lineEdit(), u"Gig"_s);
    QTest::keyClick(chooser->lineEdit(), Qt::Key_Return);
    QCOMPARE(p.add_selects->firsts(), (QVariantList{u"Jam"_s, u"Wedding"_s, u"Gig"_s}));
    QCOMPARE(chooser->count(), 3);
    // Gig is already entry 0, so Return selects that entry and the count stays at 3 instead of
    // growing by a duplicate.
    QCOMPARE(chooser->currentIndex(), 0);
    QCOMPARE(p.requests->count(), 0);
}

void TestTwSearchPanel::add_sends_the_chooser_text_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // An empty typed text means that the edit line is left alone. With an empty chooser, Add still
    // sends one signal, carrying an empty text; it is up to the receiver to deal with that.
    QTest::newRow("empty chooser") << QStringList() << QString() << QString();
    QTest::newRow("the current entry") << QStringList{u"Gig"_s, u"Jam"_s} << QString() << u"Gig"_s;
    QTest::newRow("a new name typed without Return")
        << QStringList{u"Gig"_s} << u"Wedding"_s << u"Wedding"_s;
    QTest::newRow("a name typed into an empty chooser")
        << QStringList() << u"Wedding"_s << u"Wedding"_s;
}

void TestTwSearchPanel::add_sends_the_chooser_text()
{
    QFETCH(QStringList, names);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    PanelOnBus p;
    QVERIFY(p.show());
    QComboBox *chooser = p.panel->setlist_add_select();
    p.send(ss::sig_setlist_update_add_select, {names});
    if (!typed.isEmpty()) {
        chooser->lineEdit()->selectAll();
        QTest::keyClicks(chooser->lineEdit(), typed);
    }
    QTest::mouseClick(p.panel->add_button(), Qt::LeftButton);
    QCOMPARE(p.adds->firsts(), (QVariantList{sent}));
    // Not confirmed with Return, the typed name is no entry yet and no choice.
    QCOMPARE(chooser->count(), names.size());
    QCOMPARE(p.add_selects->count(), 0);

    // The set list takes the page into a new list and answers with the names and
    // the new name: the chooser holds it and shows it.
    if (!names.contains(sent)) {
        // The new name goes last, so its index equals the old number of names: Gig plus Wedding
        // gives index 1. The row with the empty chooser comes through here too, with a single
        // empty name at index 0.
        p.send(ss::sig_setlist_update_add_select, {QStringList(names) << sent});
        p.send(ss::sig_setlist_select_add_select, {sent});
        QCOMPARE(chooser->currentIndex(), names.size());
        QCOMPARE(chooser->currentText(), sent);
    }
    // The one emission is the Add itself; the refill and the selection that answer it must not be
    // announced.
    QCOMPARE(p.emissions(), 1);
}

void TestTwSearchPanel::title_focus_slot_takes_the_focus_back()
{
    PanelOnBus p;
    QVERIFY(p.show());
    p.window->activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so the
    // focus checks must wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    // The Title field has the focus from the start.
    QCOMPARE(QApplication::focusWidget(), p.panel->title());
    p.panel->canonical()->setFocus();
    QCOMPARE(QApplication::focusWidget(), p.panel->canonical());
    p.send(hs::sig_title_focus);
    QCOMPARE(QApplication::focusWidget(), p.panel->title());
}

void TestTwSearchPanel::exit_quits_the_application_closing_its_windows()
{
    PanelOnBus p;
    QVERIFY(p.show());
    // The click is queued so that it arrives once exec() is running, since a quit requested before
    // the loop starts has no effect. With the panel as context object, the call is dropped should
    // the panel be gone.
    QTimer::singleShot(0, p.panel,
                       [&p] { QTest::mouseClick(p.panel->exit_button(), Qt::LeftButton); });
    // Should the click not quit, the loop ends on its own with another status.
    QTimer fallback;
    fallback.setSingleShot(true);
    // If the click fails to quit, exec() returns 2 after five seconds and the comparison with 0
    // fails, instead of the test hanging.
    QObject::connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    fallback.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    // A return value of 0 alone shows only that the loop ended; this checks that the quit also
    // closed the window.
    QVERIFY(!p.window->isVisible());
    QCOMPARE(p.emissions(), 0);
}

// QTEST_MAIN supplies main() with the application object the widgets need. The class with Q_OBJECT
// is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestTwSearchPanel)
#include "test_tw_search_panel.moc"
