#include "core/fb_config.h"

// Placeholders until the graphical first start lands.
void Config::initialize_music_index_dir() {}

void Config::initialize_database(const QString &) {}

int Config::build_database(const QString &)
{
    return 0;
}
