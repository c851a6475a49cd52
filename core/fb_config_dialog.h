#pragma once

// The settings dialog: every row is made from the settings table, in table order,
// the shown entries of the left column in one grid and those of the right column
// in the other. It reads and writes no file: Config::do_configure builds it from
// the configuration data, runs it and takes get_values() after Save.

#include "core/fb_config_data.h"
#include "core/fb_ini.h"
#include "core/tw_path_pickers_ui.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class Config;
class QGridLayout;
class myTextEdit;

class ConfigPopup : public QDialog {
    Q_OBJECT
public:
    // The rows of the table of `conf`, showing the stored texts of `config` (this
    // host's subsection of [Host] for a Host key); the choices are preselected by
    // the current values of `conf`. A table fault (a single-line value row without
    // a usable ptype) prints its ERROR-DEV line and throws ExitRequest{1}.
    ConfigPopup(const Config &conf, const fb_ini::Document &config, const QString &hostname);
    // The same with rows of another table.
    ConfigPopup(const Config &conf, const fb_ini::Document &config, const QString &hostname,
                const std::vector<SettingEntry> &rows);

    // The entered values of every key of inputs(): texts as typed (a list box's
    // lines joined by "\n"), a bool for a check box, the shown text of a choice.
    QMap<QString, QVariant> get_values() const;
    // Puts values of get_values()'s form back into the fields, for the dialog that
    // shows a rejected entry again; keys without a field are ignored.
    void set_values(const QMap<QString, QVariant> &values);
    // Frames the fields of the keys in red, the error texts heading their tooltips.
    void mark_errors(const QMap<QString, QStringList> &errors_by_key);

    // The right-click of a list box: opens the Folder Selection dialog on the
    // box's entries, under the linked root field's present text, or under the
    // configuration directory when `linked_widget` is null (the link "-").
    void files_right_click(const QString &field_name, myTextEdit *text_box_widget,
                           QWidget *linked_widget);

    // The input widget of every shown row that is no label, by key.
    const QMap<QString, QWidget *> &inputs() const { return m_inputs; }
    // Their keys in table order.
    const QStringList &input_keys() const { return m_input_keys; }
    // The Folder Selection dialog opened last, while it is held.
    myMultiFilePicker_C *dialog() const { return m_dialog; }
    QGridLayout *left_grid() const { return m_left; }
    QGridLayout *right_grid() const { return m_right; }

    // The tooltip of each kind of field.
    static const QString tip_direct;
    static const QString tip_list;
    static const QString tip_folder;
    static const QString tip_file;

private:
    void build(const fb_ini::Document &config, const QString &hostname,
               const std::vector<SettingEntry> &rows);
    QWidget *make_value_widget(const SettingEntry &entry, const QString &stored,
                               const QString &title, const QMap<QString, QWidget *> &laid_out,
                               QWidget **beside);

    const Config *m_conf;
    QMap<QString, QWidget *> m_inputs;
    QStringList m_input_keys;
    QPointer<myMultiFilePicker_C> m_dialog;
    QGridLayout *m_left = nullptr;
    QGridLayout *m_right = nullptr;
};
