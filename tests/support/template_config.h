#pragma once

// A configuration file as the first start writes it: the compiled-in template with
// this host's subsection made from the prototype host's, with a few values changed
// by the test, read back into the configuration object.

#include "core/fb_config.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QTest>

namespace tw_test {

// A key of the table's [Host] keys goes into this host's subsection, any other
// into [System]. Writes the file with save_config (so a file already there gets
// its ".bak"), then get_config and set_class_variables.
inline void write_template_config(Config &conf, const QMap<QString, QString> &changes = {})
{
    QFile proto(QStringLiteral(":/tarnwick.conf.proto"));
    QVERIFY2(proto.open(QIODevice::ReadOnly), "the template resource is missing");
    fb_ini::Document doc =
        fb_ini::parse(QString::fromUtf8(proto.readAll()), QStringLiteral("template"));
    fb_ini::Section *hosts = doc.section(QStringLiteral("Host"));
    const std::vector<fb_ini::Entry> entries =
        hosts->section(QStringLiteral("ProtoHostnameSection"))->entries();
    fb_ini::Section &mine = hosts->add_section(conf.hostname);
    for (const fb_ini::Entry &e : entries)
        mine.add_entry(e);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const SettingEntry *e = conf.table().find(it.key());
        if (e && e->section == QStringLiteral("Host"))
            doc.section(QStringLiteral("Host"))->section(conf.hostname)->set(it.key(), it.value());
        else
            doc.section(QStringLiteral("System"))->set(it.key(), it.value());
    }
    conf.save_config(doc);
    conf.get_config();
    conf.set_class_variables();
}

} // namespace tw_test
