// tw_art: draws the program's pictures and control icons, and the review sheet.
//
//   tw_art resources <resources folder>   write the SVG icons, the program icon (PNG and
//                                          ICO) and the splash picture into the folder
//   tw_art sheet <resources folder> <png> make the contact sheet of what is there
//
// Everything is drawn here from code, so the art can be re-drawn and reviewed on any
// machine with the build's packages. Run through scripts/draw-art and
// scripts/screenshots, which build it and set the offscreen platform.

#include "core/fb_version.h"
#include "scripts/art/art_contact_sheet.h"
#include "scripts/art/art_raster.h"
#include "scripts/art/art_saxophone.h"
#include "scripts/art/art_splash.h"
#include "scripts/art/art_svg_icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

int draw_resources(const QString &folder)
{
    QTextStream err(stderr);
    const QDir dir(folder);
    if (!dir.exists(u"NIcons"_s) || !dir.exists(u"Icons"_s) || !dir.exists(u"Images"_s)) {
        err << "tw_art: " << folder << " is not the resource folder\n";
        return 2;
    }
    QStringList failed = art::write_svg_icons(dir.filePath(u"NIcons"_s));
    const QImage icon = art::saxophone_icon();
    if (!art::write_png(icon, dir.filePath(u"Icons/Saxophone_64.png"_s)))
        failed << u"Icons/Saxophone_64.png"_s;
    if (!art::write_file(art::ico_bytes(icon), dir.filePath(u"Icons/Saxophone_64.ico"_s)))
        failed << u"Icons/Saxophone_64.ico"_s;
    const QImage splash = art::splash_picture();
    if (!art::write_png(splash, dir.filePath(u"Images/splash-piano-hori-640-mixed-case.png"_s)))
        failed << u"Images/splash-piano-hori-640-mixed-case.png"_s;
    for (const QString &f : failed)
        err << "tw_art: cannot write " << f << '\n';
    return failed.isEmpty() ? 0 : 1;
}

int draw_sheet(const QString &resources, const QString &out)
{
    const QString version = QString::fromLatin1(fb_version::version) % u" build "_s %
                            QString::number(fb_version::build);
    if (!art::write_png(art::contact_sheet(resources, version), out)) {
        QTextStream(stderr) << "tw_art: cannot write " << out << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and the SVG renderer want a GUI application; no window is ever shown.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == u"resources"_s)
        return draw_resources(args[2]);
    if (args.size() == 4 && args[1] == u"sheet"_s)
        return draw_sheet(args[2], args[3]);
    QTextStream(stderr) << "usage: tw_art resources <folder> | tw_art sheet <folder> <out.png>\n";
    return 2;
}
