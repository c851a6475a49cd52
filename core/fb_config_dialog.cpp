#include "core/fb_config.h"

// Placeholders until the settings dialog lands.
bool Config::do_configure()
{
    return false;
}

bool Config::get_user_and_password()
{
    return false;
}
