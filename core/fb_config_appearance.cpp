// The appearance methods of Config that need no widgets: the list of appearances,
// the choice of a sheet, the announcement of a theme and the palette dump.

#include "core/fb_config.h"

#include "core/SignalManager.h"
#include "core/Store.h"
#include "core/core_signals.h"
#include "core/tw_constants.h"
#include "core/tw_io.h"
#include "core/tw_ready_sheets.h"
#include "core/tw_style.h"

#include <QMetaEnum>
#include <QPalette>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Store may hold no Const yet; the names then come from tw_style, so callers get a list either
// way. appearance_sheet() tests names against this same list.
QStringList own_themes()
{
    const Const *constants = Store().constants();
    return constants ? constants->Appearances_TW : tw_style::getThemeNames();
}

// The Const's list, when there is one, decides what is offered, but appearance_sheet() and
// updateIcons() match the literals "QDark" and "QLight". A further name in Appearances_DS would be
// listed, yet get the "Dark" sheet after an error line and be announced unchanged.
QStringList ready_made()
{
    const Const *constants = Store().constants();
    return constants ? constants->Appearances_DS : QStringList{u"QDark"_s, u"QLight"_s};
}

} // namespace

QStringList Config::get_appearances()
{
    // The ready-made appearances come after the own themes, although "Q" sorts
    // before "R": they are a different kind of choice and the list shows them so.
    QStringList themes = own_themes();
    // Sorts a local copy, so the list held by the constants keeps its order. The comparison is by
    // character code, which puts capitals before small letters.
    std::sort(themes.begin(), themes.end());
    return themes + ready_made();
}

QString Config::appearance_sheet(const QString &appearance)
{
    if (own_themes().contains(appearance))
        return tw_style::getStyle(appearance);
    // The geometry text goes last: in a Qt style sheet the later of two equally specific rules
    // wins.
    if (appearance == u"QDark"_s)
        return tw_ready_sheets::dark_sheet() % tw_style::getStyleGeometry();
    if (appearance == u"QLight"_s)
        return tw_ready_sheets::light_sheet() % tw_style::getStyleGeometry();
    // A hand-edited setting: say so to the developer, and still show a usable
    // window rather than Qt's bare look.
    tw_io::print_line(stdout,
                      u"ERROR-DEV: Appearance '"_s % appearance % u"' not found in lists"_s);
    return tw_style::getStyle(u"Dark"_s);
}

void Config::updateIcons(const QString &appearance)
{
    // Receivers get the plain theme name for a ready-made sheet: "QLight" goes out as "Light",
    // while an own theme's name passes through unchanged.
    QString announced = appearance;
    if (appearance == u"QDark"_s)
        announced = u"Dark"_s;
    else if (appearance == u"QLight"_s)
        announced = u"Light"_s;
    Store().sigman()->emit_signal(QString::fromUtf16(core_signals::sig_appearance),
                                  {QVariant(announced)});
}

// Returns a blank line, the label and one line per role for the Active group, then two sections
// that list only the roles whose colour differs from Active. A section without differences still
// has its heading.
QStringList Config::dump_palette_lines(const QPalette &palette, const QString &label)
{
    static constexpr std::array roles{
        QPalette::Window,        QPalette::WindowText,  QPalette::Base,
        QPalette::AlternateBase, QPalette::ToolTipBase, QPalette::ToolTipText,
        QPalette::Text,          QPalette::Button,      QPalette::ButtonText,
        QPalette::BrightText,    QPalette::Highlight,   QPalette::HighlightedText,
        QPalette::Link,          QPalette::LinkVisited, QPalette::PlaceholderText,
    };
    const QMetaEnum names = QMetaEnum::fromType<QPalette::ColorRole>();
    // Padding to 20 characters lines up the colours: "Base" gets 16 spaces, and the longest names
    // here have 15 letters.
    const auto role_name = [&](QPalette::ColorRole role) {
        return QString::fromLatin1(names.valueToKey(role)).leftJustified(20);
    };
    // name() gives #rrggbb without the alpha channel, so the comparison below sees red, green and
    // blue only.
    const auto color = [&](QPalette::ColorGroup group, QPalette::ColorRole role) {
        return palette.color(group, role).name();
    };

    QStringList lines{QString(), label % u":"_s};
    for (const QPalette::ColorRole role : roles)
        lines << role_name(role) % u" "_s % color(QPalette::Active, role);

    const auto differences = [&](QPalette::ColorGroup group, const QString &heading,
                                 const QString &group_label) {
        lines << QString() << heading;
        for (const QPalette::ColorRole role : roles) {
            const QString active = color(QPalette::Active, role);
            const QString other = color(group, role);
            if (other != active)
                lines << role_name(role) % u" Active: "_s % active % u"  "_s % group_label %
                             u": "_s % other;
        }
    };
    differences(QPalette::Inactive, u"Inactive differences:"_s, u"Inactive"_s);
    differences(QPalette::Disabled, u"Disabled differences:"_s, u"Disabled"_s);
    return lines;
}

void Config::dump_palette(const QPalette &palette, const QString &label)
{
    tw_io::print_lines(stdout, dump_palette_lines(palette, label));
}
