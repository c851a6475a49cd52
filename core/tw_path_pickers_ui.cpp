#include "core/tw_path_pickers_ui.h"

#include "core/fb_config.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The path made absolute and resolved as far as it exists: a chosen path normally
// exists, but a name typed into the chooser need not, and it should still come
// back in the same form as its existing folder.
QString resolved(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString head = absolute;
    QStringList tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (tail.isEmpty())
                return canonical;
            return QDir::cleanPath(canonical % u'/' % tail.join(u'/'));
        }
        const QFileInfo info(head);
        if (info.isRoot() || head.isEmpty())
            return absolute;
        tail.prepend(info.fileName());
        head = info.path();
    }
}

// The part of `path` below `base` (both resolved), "." for `base` itself, or
// nothing when the path lies elsewhere.
std::optional<QString> below(const QString &path, const QString &base)
{
    if (path == base)
        return u"."_s;
    const QString prefix = base.endsWith(u'/') ? base : base % u'/';
    if (path.startsWith(prefix))
        return path.mid(prefix.size());
    return std::nullopt;
}

// The executable look-up the programs are started through: a name is searched on
// PATH, a text with a folder part names the file itself.
QString find_executable(const QString &text)
{
    if (!text.contains(u'/'))
        return QStandardPaths::findExecutable(text);
    const QFileInfo info(text);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

} // namespace

QString collapse_home(const QString &path)
{
    const QString full = resolved(path);
    if (const auto rest = below(full, resolved(QDir::homePath())))
        return u"~/"_s % *rest;
    return full;
}

QString collapse_config(const QString &path, const QString &confdir)
{
    const QString full = resolved(path);
    if (const auto rest = below(full, resolved(confdir)))
        return *rest;
    return full;
}

// ---------------------------------------------------------------------------
// The click-aware edits

myQLineEdit::myQLineEdit() = default;

void myQLineEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked(this);
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void myQLineEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button chooses a path; a menu on top of the chooser would hide it.
    event->ignore();
}

myTextEdit::myTextEdit() = default;

void myTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked(this);
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// The single path chooser

PickerStart picker_start(const QString &text, const QString &loc, const QString &confdir)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {loc == u"c" ? confdir : QDir::homePath(), {}};
    // A program named by the field opens where it lives, so that a neighbour is one
    // click away.
    const QString program = find_executable(typed);
    if (!program.isEmpty()) {
        const QFileInfo info(program);
        return {info.absolutePath(), info.fileName()};
    }
    const QString path = resolved(Config::expand_user(typed));
    const QFileInfo info(path);
    if (info.isDir())
        return {path, {}};
    // A name of the configuration directory ("Setlist.json") is not found against
    // the working directory; it is looked for where it is meant to be.
    return {loc == u"c" ? confdir : info.path(), info.fileName()};
}

QString picked_path_text(const QString &path, const QString &loc, const QString &confdir)
{
    if (loc == u"c")
        return collapse_config(path, confdir);
    if (loc == u"a")
        return collapse_home(path);
    // The programs of code "-" are started with their text unchanged, and the
    // executable look-up expands no "~": only a full path is sure to be found.
    return resolved(path);
}

QFileDialog *myPicker(QWidget *parent, QLineEdit *line_edit, const QString &loc,
                      const QString &confdir, bool pick_dirs)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog: a native one would not be window-modal to the settings
    // dialog on every platform, and it could not be told to list hidden entries.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowTitle(u"Select File or Folder"_s);
    dialog->setLabelText(QFileDialog::Accept, u"Select"_s);
    if (pick_dirs) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(u"All Files (*)"_s);
    }
    dialog->setFilter(dialog->filter() | QDir::Hidden);

    const PickerStart start = picker_start(line_edit->text(), loc, confdir);
    dialog->setDirectory(start.folder);
    if (!start.preselect.isEmpty())
        dialog->selectFile(start.preselect);

    QObject::connect(dialog, &QFileDialog::fileSelected, line_edit,
                     [line_edit, loc, confdir](const QString &path) {
                         if (!path.isEmpty())
                             line_edit->setText(picked_path_text(path, loc, confdir));
                     });
    dialog->open();
    return dialog;
}

// ---------------------------------------------------------------------------
// The Folder Selection dialog

myMultiFilePicker_C::myMultiFilePicker_C(const QString &field_name, const QString &base_dir,
                                         const QStringList &initial_dirs, QWidget *parent)
    : QDialog(parent), m_base_dir(base_dir), m_selected_dirs(initial_dirs)
{
    setWindowTitle(u"Folder Selection"_s);
    setMinimumSize(700, 400);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Select a folder in the right panel, click 'Add' to add it "
                                 u"to the folder list in the left panel."_s));
    layout->addWidget(
        new QLabel(u"Select a folder in the left panel, click 'Del' to remove it from the "
                   u"folder list"_s));
    layout->addSpacing(10);

    auto *columns = new QHBoxLayout;
    layout->addLayout(columns);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(u"Item: "_s % field_name));
    m_dir_list = new QListWidget;
    m_dir_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_dir_list->addItems(initial_dirs);
    left->addWidget(m_dir_list);
    columns->addLayout(left);

    auto *middle = new QVBoxLayout;
    middle->addSpacing(50);
    m_add_button = new QPushButton(u"Add"_s);
    m_del_button = new QPushButton(u"Del"_s);
    middle->addWidget(m_add_button);
    middle->addWidget(m_del_button);
    middle->addStretch();
    columns->addLayout(middle);

    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(u"Root Folder: "_s % base_dir));
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(base_dir));
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    m_model->setRootPath(root);
    m_dir_view = new QTreeView;
    m_dir_view->setModel(m_model);
    m_dir_view->setRootIndex(m_model->index(root));
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_dir_view->hideColumn(column);
    m_dir_view->header()->setVisible(true);
    right->addWidget(m_dir_view);
    columns->addLayout(right);

    m_button_box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    layout->addWidget(m_button_box);

    connect(m_add_button, &QPushButton::clicked, this,
            &myMultiFilePicker_C::add_selected_directory);
    connect(m_del_button, &QPushButton::clicked, this,
            &myMultiFilePicker_C::remove_selected_from_list);
    connect(m_button_box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The list starts with nothing current or selected, so that "Del" removes
    // nothing until the user picks an entry; focus on it would make its first
    // entry current.
    m_dir_list->setCurrentRow(-1);
    m_dir_list->clearSelection();
    m_dir_view->setFocus();
}

QStringList myMultiFilePicker_C::get_selected_dirs() const
{
    QStringList entries;
    for (int row = 0; row < m_dir_list->count(); ++row)
        entries << m_dir_list->item(row)->text();
    return entries;
}

void myMultiFilePicker_C::add_selected_directory()
{
    const QModelIndex current = m_dir_view->currentIndex();
    if (!current.isValid())
        return;
    const QString name = QFileInfo(m_model->filePath(current)).fileName();
    if (get_selected_dirs().contains(name))
        return;
    m_dir_list->addItem(name);
}

void myMultiFilePicker_C::remove_selected_from_list()
{
    // Deleting an item takes it out of the list; the rows of the others follow.
    qDeleteAll(m_dir_list->selectedItems());
}
