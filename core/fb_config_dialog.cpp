/*
 * Builds the settings dialog from the rows of the table and runs the cycle that edits, checks and
 * saves them. ConfigPopup makes an input widget for each shown row that is not a heading and files
 * it under the row's key; that map is what reading, refilling and marking the fields work on.
 * Config::do_configure() opens a popup, takes its values after Save and has them validated.
 * Refused values go into a new popup with the faulty fields marked; accepted ones replace the
 * configuration, which is then loaded again.
 */
#include "core/fb_config_dialog.h"

#include "core/Store.h"
#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "core/store_hooks.h"
#include "core/tw_constants.h"
#include "core/tw_errors.h"
#include "core/tw_io.h"
#include "core/tw_path_pickers_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString ConfigPopup::tip_direct = u"Enter content directly"_s;
const QString ConfigPopup::tip_list =
    u"Right-click to select list of files in above folder or enter '.' for all files in folder"_s;
const QString ConfigPopup::tip_folder = u"Right-click to choose a folder"_s;
const QString ConfigPopup::tip_file = u"Right-click to choose a file"_s;

namespace {

const QSize icon_size(16, 16);

// Since this throws and does not return, the code after a ptype check can rely on one of the three
// known values.
[[noreturn]] void table_fault(const QString &line)
{
    tw_io::print_line(stderr, line);
    throw ExitRequest{1};
}

// The icon beside a path field, in the colour of the icons of the present theme.
QLabel *field_icon(const QString &svg)
{
    const FB *fb = Store().fb();
    auto *label = new QLabel;
    // Without an FB in the Store, the colour comes from the new label's own palette instead of the
    // theme.
    const QIcon icon =
        fb ? fb->getColoredSvgIcon(svg, icon_size)
           : FB::colorSvgIcon(svg, icon_size, label->palette().color(QPalette::WindowText).name());
    label->setPixmap(icon.pixmap(icon_size));
    label->setFixedSize(icon_size);
    return label;
}

// A text box as high as its rows of the widget's font, plus the frame.
void fix_rows(QWidget *widget, int rows)
{
    // With a line spacing of 17 pixels, 5 rows give 17 * 5 + 4 = 89. The height is measured once,
    // so a later change of font does not adjust it.
    widget->setFixedHeight(widget->fontMetrics().lineSpacing() * rows + 4);
}

// Reads a line edit or a text box alike, for get_values() and for the root folder of a list.
// Another kind of widget, or null, gives an empty string.
QString field_text(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return line->text();
    if (const auto *box = qobject_cast<const QTextEdit *>(widget))
        return box->toPlainText();
    return {};
}

} // namespace

ConfigPopup::ConfigPopup(const Config &conf, const fb_ini::Document &config,
                         const QString &hostname)
    : ConfigPopup(conf, config, hostname, conf.table().settings())
{}

// Only the address of conf is kept, and the choosers use it after construction, so conf must
// outlive the dialog. The document, host name and rows are read during build() only.
ConfigPopup::ConfigPopup(const Config &conf, const fb_ini::Document &config,
                         const QString &hostname, const std::vector<SettingEntry> &rows)
    : m_conf(&conf)
{
    build(config, hostname, rows);
}

void ConfigPopup::build(const fb_ini::Document &config, const QString &hostname,
                        const std::vector<SettingEntry> &rows)
{
    // The style sheets reach the dialog's fields and headings through these names.
    setObjectName(u"configureDialog"_s);
    setWindowTitle(u"Configuration Options"_s);
    setMinimumSize(1000, 600);

    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea;
    // Lets the content widen with the window; otherwise it would stay at its own preferred size
    // inside the scroll area.
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *columns = new QHBoxLayout(content);
    m_left = new QGridLayout;
    m_right = new QGridLayout;
    m_left->setContentsMargins(0, 0, 0, 0);
    m_right->setContentsMargins(0, 0, 0, 0);
    columns->addLayout(m_left);
    columns->addLayout(m_right);
    scroll->setWidget(content);
    layout->addWidget(scroll);

    // Host settings lie one level deeper, in a subsection named after the machine. If there is
    // none yet, host is null and its fields start empty.
    const fb_ini::Section *hosts = config.section(u"Host"_s);
    const fb_ini::Section *host = hosts ? hosts->section(hostname) : nullptr;
    // Holds the fields made so far, by key, so that a list row can find the field of its root
    // above it.
    QMap<QString, QWidget *> laid_out;
    int left_rows = 0;
    int right_rows = 0;

    for (const SettingEntry &e : rows) {
        if (!e.show)
            continue;
        const bool left = e.col == u"L";
        QGridLayout *grid = left ? m_left : m_right;
        // Each column counts its own rows. In the full table "label1" takes row 0 on the left, and
        // "label2", the first entry for the right, takes row 0 there.
        const int row = left ? left_rows++ : right_rows++;
        const QString title = e.title.isEmpty() ? e.key : e.title;

        // Headings are not entered in m_inputs, so their keys do not turn up among the values to
        // save.
        if (e.is_label()) {
            auto *heading = new QLabel(title);
            heading->setObjectName(u"configureLabel"_s);
            heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            heading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            grid->addWidget(heading, row, 1);
            continue;
        }

        // The text as stored: "~" and names relative to a folder stay as the user
        // wrote them.
        const fb_ini::Section *holder = e.section == u"Host" ? host : config.section(e.section);
        // A missing section or key reads as empty text: an empty field, or an unticked box. Choice
        // rows take their current value from the Config instead.
        const QString stored = holder ? holder->value(e.key) : QString();

        auto *name = new QLabel(title % u':');
        name->setAlignment(Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(name, row, 0);

        QWidget *beside = nullptr;
        QWidget *input = make_value_widget(e, stored, title, laid_out, &beside);
        if (!input)
            continue;
        if (beside) {
            auto *pair = new QHBoxLayout;
            pair->addWidget(input, 0, Qt::AlignTop);
            pair->addWidget(beside, 0, Qt::AlignTop);
            grid->addLayout(pair, row, 1);
        } else {
            grid->addWidget(input, row, 1);
        }
        // The map gives access by key but iterates in key order; m_input_keys keeps the order of
        // the table.
        m_inputs.insert(e.key, input);
        m_input_keys << e.key;
        laid_out.insert(e.key, input);
    }
    // The rows keep their heights and gather at the top of a tall window.
    m_left->setRowStretch(left_rows, 1);
    m_right->setRowStretch(right_rows, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save = new QPushButton(u"Save"_s);
    auto *cancel = new QPushButton(u"Cancel"_s);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Save only closes the dialog with Accepted. Reading and checking the fields is left to
    // do_configure(), which still holds the popup at that point.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget *ConfigPopup::make_value_widget(const SettingEntry &e, const QString &stored,
                                        const QString &title,
                                        const QMap<QString, QWidget *> &laid_out, QWidget **beside)
{
    // Tested before the plain value branch, because list rows have no ptype and would be reported
    // there as a fault in the table.
    if (e.type == u"V" && e.is_list()) {
        auto *box = new myTextEdit;
        // The right button opens the file chooser here, so the usual edit menu is turned off.
        box->setContextMenuPolicy(Qt::NoContextMenu);
        // Pasted text loses its formatting, in keeping with a setting that is read back as plain
        // text, one entry to a line.
        box->setAcceptRichText(false);
        box->setPlainText(stored);
        box->setToolTip(e.ptype == u"none" ? tip_direct : tip_list);
        fix_rows(box, e.rows);
        // The root of a list is the field as it stands now, saved or not; a link to
        // no row laid out so far leaves the box without a chooser.
        const bool to_confdir = e.link == u"-";
        QWidget *linked = to_confdir ? nullptr : laid_out.value(e.link);
        if (to_confdir || linked) {
            // A null linked stands for the configuration folder. Both widgets live in this dialog,
            // and the connection ends with it.
            connect(box, &myTextEdit::rightClicked, this, [this, title, linked](myTextEdit *edit) {
                files_right_click(title, edit, linked);
            });
        }
        return box;
    }
    if (e.type == u"V") {
        if (e.ptype.isEmpty())
            table_fault(u"ERROR-DEV: No ptype given where expected for '"_s % e.key % u'\'');
        if (e.ptype != u"none" && e.ptype != u"dir" && e.ptype != u"file")
            table_fault(u"ERROR-DEV: Unexpectd ptype '"_s % e.ptype % u"' for '"_s % e.key % u'\'');
        QLineEdit *field = nullptr;
        if (e.ptype == u"none") {
            field = new QLineEdit;
            field->setToolTip(tip_direct);
        } else {
            const bool dirs = e.ptype == u"dir";
            auto *picker_field = new myQLineEdit;
            picker_field->setToolTip(dirs ? tip_folder : tip_file);
            // Copied for the lambda, which runs on a click long after this call and its reference
            // to the entry have ended.
            const QString loc = e.loc;
            connect(picker_field, &myQLineEdit::rightClicked, this,
                    [this, loc, dirs](myQLineEdit *edit) {
                        myPicker(this, edit, loc, m_conf->confdir, dirs);
                    });
            *beside = field_icon(dirs ? u":NIcons/document-open-folder.svg"_s
                                      : u":NIcons/document-properties.svg"_s);
            field = picker_field;
        }
        // Only the display is masked; get_values() still reads the typed password.
        if (e.key == u"database_password")
            field->setEchoMode(QLineEdit::Password);
        field->setText(stored);
        fix_rows(field, 1);
        return field;
    }
    if (e.type == u"B") {
        auto *check = new QCheckBox;
        // Only the exact text "True" ticks the box; "true", "1" or nothing stored leaves it clear.
        check->setChecked(stored == u"True");
        return check;
    }
    if (e.type == u"C") {
        auto *choice = new QComboBox;
        choice->setEditable(false);
        QStringList choices;
        QString current;
        // The aux field present selects the list, and the matching current value is asked for
        // under a fixed key. With none of them the list stays empty, and so does the text that
        // get_values() reads.
        if (e.has(u"aux1"_s)) {
            choices = m_conf->constants().system_styles;
            current = m_conf->val_text(u"style"_s);
        } else if (e.has(u"aux4"_s)) {
            choices = e.aux4;
            current = m_conf->val_text(u"midi_playback"_s);
        } else if (e.has(u"aux5"_s)) {
            choices = Config::get_appearances();
            current = m_conf->val_text(u"theme"_s);
        }
        // The items go in first, since an index can only be set on an entry that exists. With
        // "Dark" and "Light", a current value of "dark" is not found, so -1 becomes 0 and "Dark"
        // shows.
        choice->addItems(choices);
        // An exact match only; otherwise the first choice shows, and is what Save
        // stores.
        choice->setCurrentIndex(std::max<qsizetype>(0, choices.indexOf(current)));
        return choice;
    }
    // The row keeps its title, so the faulty entry can be found on screen.
    tw_io::print_line(stdout, u"ERROR-DEV: Unexpected type: "_s % e.type % u" in ConfigPopup()"_s);
    return nullptr;
}

// Truth values come back as bool, all else as text. Keys without an input, such as hidden rows,
// are absent from the map, so validation and saving cannot expect them here.
QMap<QString, QVariant> ConfigPopup::get_values() const
{
    QMap<QString, QVariant> values;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        const QWidget *widget = it.value();
        if (const auto *check = qobject_cast<const QCheckBox *>(widget))
            values.insert(it.key(), check->isChecked());
        else if (const auto *choice = qobject_cast<const QComboBox *>(widget))
            values.insert(it.key(), choice->currentText());
        else
            values.insert(it.key(), field_text(widget));
    }
    return values;
}

void ConfigPopup::set_values(const QMap<QString, QVariant> &values)
{
    // A key without a widget gives null, which fails each cast, so the entry is skipped. A combo
    // box that cannot be edited keeps its selection when the text is not among its items.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QWidget *widget = m_inputs.value(it.key());
        if (auto *check = qobject_cast<QCheckBox *>(widget))
            check->setChecked(it.value().toBool());
        else if (auto *choice = qobject_cast<QComboBox *>(widget))
            choice->setCurrentText(it.value().toString());
        else if (auto *line = qobject_cast<QLineEdit *>(widget))
            line->setText(it.value().toString());
        else if (auto *box = qobject_cast<QTextEdit *>(widget))
            box->setPlainText(it.value().toString());
    }
}

void ConfigPopup::mark_errors(const QMap<QString, QStringList> &errors_by_key)
{
    for (auto it = errors_by_key.cbegin(); it != errors_by_key.cend(); ++it) {
        QWidget *widget = m_inputs.value(it.key());
        // An error may belong to a setting that has no field in the dialog; it then appears only
        // in the message box.
        if (!widget)
            continue;
        const QString errors = it.value().join(u'\n');
        widget->setProperty("validation_error", errors);
        // The selector draws the border on text fields alone, so a check box or combo box shows
        // its error just in the tooltip. Marks need no removal, as each round of do_configure()
        // makes new widgets.
        widget->setStyleSheet(u"QLineEdit, QTextEdit { border: 2px solid #d02020; }"_s);
        widget->setToolTip(widget->toolTip().isEmpty() ? errors
                                                       : errors % u'\n' % widget->toolTip());
    }
}

void ConfigPopup::files_right_click(const QString &field_name, myTextEdit *text_box_widget,
                                    QWidget *linked_widget)
{
    const QString text = text_box_widget->toPlainText();
    QStringList entries;
    // Splitting an empty text would give one empty entry, so it is left out. "a\nb\n" splits into
    // "a", "b" and "", and the last is dropped because it comes only from the closing line break.
    if (!text.isEmpty()) {
        entries = text.split(u'\n');
        if (text.endsWith(u'\n'))
            entries.removeLast();
    }
    // The root is read at the moment of the click, so a folder just typed counts before it is
    // saved. "~" has to be expanded here because the field shows the text as stored.
    const QString root =
        linked_widget ? Config::expand_user(field_text(linked_widget)) : m_conf->confdir;

    // The one before has finished: a window-modal dialog ends before another list
    // box can be clicked.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new myMultiFilePicker_C(field_name, root, entries, this);
    // Becomes null if the text box is destroyed while the picker is open, which the handler checks
    // before writing.
    QPointer<myTextEdit> box(text_box_widget);
    myMultiFilePicker_C *picker = m_dialog;
    // An accepted choice replaces the whole text of the box, one entry to a line; a cancelled one
    // leaves it as it was. The result has to arrive by signal because open() returns at once,
    // without waiting for the user.
    connect(picker, &QDialog::finished, this, [picker, box](int result) {
        if (result == QDialog::Accepted && box)
            box->setPlainText(picker->get_selected_dirs().join(u'\n'));
    });
    m_dialog->open();
}

// ---------------------------------------------------------------------------
// The settings cycle's dialog half

bool Config::do_configure()
{
    // Both maps are declared outside the loop because each round destroys its popup; they carry
    // the typed values and their errors over to the next one.
    QMap<QString, QVariant> entered;
    QMap<QString, QStringList> errors_by_key;
    for (;;) {
        ConfigPopup popup(*this, config, hostname);
        // After a refused Save the user sees what was typed, with the faulty rows
        // marked, rather than the stored settings that would undo every other entry.
        if (!entered.isEmpty()) {
            popup.set_values(entered);
            popup.mark_errors(errors_by_key);
        }
        // Cancel leaves the stored configuration alone, even after a refused Save, and drops what
        // was typed.
        if (popup.exec() != QDialog::Accepted)
            return false;
        entered = popup.get_values();
        if (validate_config(entered)) {
            // The document that comes back takes the place of config before get_config() is
            // called, and only for values that passed validation.
            config = do_configure_save(config, entered);
            get_config();
            return true;
        }
        // Starts afresh each round, so a field the user has corrected is not marked again.
        errors_by_key.clear();
        QStringList shown;
        for (qsizetype i = 0; i < validate_errors.size(); ++i) {
            shown << esc(validate_errors.at(i));
            // The index ties an error to its keys: an error with two keys marks both fields, and
            // two errors on one key are shown together in its tooltip. An error with no keys
            // appears in the message alone.
            for (const QString &key : validate_error_keys.value(i))
                errors_by_key[key] << validate_errors.at(i);
        }
        store_hooks::msgWarn(u"One or more settings are not valid:<br>"_s % shown.join(u"<br>"_s) %
                             u"<br>"_s);
    }
}

bool Config::get_user_and_password()
{
    // Escaped because the name is placed in HTML text, where "<" or "&" would be read as markup.
    const QString db = esc(mysql_database);
    // The pieces are joined with single spaces below, so none of them needs a space at its ends.
    const QStringList explanation{
        u"You have launched Tarnwick with the <i>-d mysql</i> option to use MySql database "
        u"instead of the default Sqlite database.<br><br> If you have not already done so "
        u"please create the"_s,
        db,
        u"database and a user, set a password for the user, and grant ALL privileges to the "
        u"user. You have to do the external to Tarnwick before you can use a MySql database "
        u"within Tarnwick.<br><br> After you click OK the configuration window will appear. "
        u"Please enter <i>Database User</i> and <i>Database Password</i> fields with the "
        u"credentials you gave when you created the"_s,
        db,
        u"database. You can change them later in the <i>File->Settings</i> menu. You can also "
        u"enter the locations of your media files and other parameters now or later through "
        u"the <i>File->Settings</i> menu.<br>"_s,
    };
    store_hooks::msgInfo(explanation.join(u' ') % u"<br>"_s % u"Click OK to continue."_s);
    // The start-up asks only after the database check failed, so the stored login,
    // placeholder or not, did not work: the dialog always opens to correct it.
    const bool saved = do_configure();
    // Runs after Cancel as well as after Save; the return value alone tells the caller whether
    // settings were saved.
    set_class_variables();
    return saved;
}
