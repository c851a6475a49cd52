#include "core/fb_config.h"

// Placeholders until the settings dialog cycle lands.
bool Config::validate_config(const QMap<QString, QVariant> &)
{
    return true;
}

fb_ini::Document Config::do_configure_save(fb_ini::Document data,
                                           const QMap<QString, QVariant> &) const
{
    return data;
}
