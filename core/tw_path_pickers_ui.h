#pragma once

// The path choosers of the settings dialog: two edits that report a right-click,
// the single path chooser (a file dialog opened from a field), the Folder Selection
// dialog that edits a list of entries under a root folder, and the short forms in
// which a chosen path is written back into a field.
//
// Both choosers are window-modal to the settings dialog and return at once: the
// chosen path (or the finish code) comes back through the dialog's own signal while
// the settings dialog's modal run goes on.

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTextEdit>

class QDialogButtonBox;
class QFileDialog;
class QFileSystemModel;
class QListWidget;
class QPushButton;
class QTreeView;

// The path made absolute against the working directory, with symbolic links
// resolved; inside the home folder "~/" and the rest ("~/." for the home folder
// itself), otherwise the resolved absolute path.
QString collapse_home(const QString &path);
// As collapse_home, but a path inside the configuration directory becomes its
// path below that directory ("." for the directory itself).
QString collapse_config(const QString &path, const QString &confdir);

// A single-line edit whose right-click is a request for a chooser rather than a
// press: it emits rightClicked and opens no context menu.
class myQLineEdit : public QLineEdit {
    Q_OBJECT
public:
    myQLineEdit();

signals:
    void rightClicked(myQLineEdit *edit);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};

// A multi-line edit that emits rightClicked on a right-click (its owner switches
// the context menu off).
class myTextEdit : public QTextEdit {
    Q_OBJECT
public:
    myTextEdit();

signals:
    void rightClicked(myTextEdit *edit);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// Where the chooser of a field starts, and the entry it preselects (empty: none).
struct PickerStart {
    QString folder;
    QString preselect;
};
// The start of the chooser for a field holding `text`, of location code `loc`.
PickerStart picker_start(const QString &text, const QString &loc, const QString &confdir);
// The text written into a field of location code `loc` for a chosen path.
QString picked_path_text(const QString &path, const QString &loc, const QString &confdir);

// Opens the chooser for `line_edit`: a folder when `pick_dirs`, otherwise one
// existing file. Returns at once with the dialog, which deletes itself when it
// closes; an accepted choice replaces the field's text.
QFileDialog *myPicker(QWidget *parent, QLineEdit *line_edit, const QString &loc,
                      const QString &confdir, bool pick_dirs = false);

// The Folder Selection dialog: the entries of a list setting on the left, the
// root folder's contents on the right; "Add" appends the tree's current entry by
// its name, "Del" removes the selected entries. It writes nothing back itself.
class myMultiFilePicker_C : public QDialog {
    Q_OBJECT
public:
    // A relative or empty base_dir is read against the working directory, as the
    // validation of the settings reads an unrooted folder list.
    explicit myMultiFilePicker_C(const QString &field_name,
                                 const QString &base_dir = QDir::homePath(),
                                 const QStringList &initial_dirs = {}, QWidget *parent = nullptr);

    QStringList get_selected_dirs() const;
    void add_selected_directory();
    void remove_selected_from_list();

    const QString &base_dir() const { return m_base_dir; }
    const QStringList &selected_dirs() const { return m_selected_dirs; }
    QListWidget *dir_list() const { return m_dir_list; }
    QTreeView *dir_view() const { return m_dir_view; }
    QFileSystemModel *model() const { return m_model; }
    QPushButton *add_button() const { return m_add_button; }
    QPushButton *del_button() const { return m_del_button; }
    QDialogButtonBox *button_box() const { return m_button_box; }

private:
    QString m_base_dir;
    QStringList m_selected_dirs;
    QListWidget *m_dir_list = nullptr;
    QFileSystemModel *m_model = nullptr;
    QTreeView *m_dir_view = nullptr;
    QPushButton *m_add_button = nullptr;
    QPushButton *m_del_button = nullptr;
    QDialogButtonBox *m_button_box = nullptr;
};
