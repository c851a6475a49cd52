#pragma once

#include <QString>
#include <QStringList>

// The raw-index conversion run of the table builder ("--convert_raw"): the
// converter of every configured index source, in [Source] order, each as a child
// process of the running executable with the configuration directory and the user
// data directory as its arguments. The child's merged output is shown line by line
// as it comes, under a "Processing: <folder>" line.
//
// Every source is converted whatever the one before it returned; at the end the
// sources whose converter failed are named and the run gives 1, so that a failed
// conversion is never reported as built. 0 only when every converter succeeded.
// A child that cannot be started at all is a TracedError.
int convert_raw_source(const QString &confdir, const QString &userdatadir);

namespace fb_convert_raw {
// The entry's command name for a `command` setting: every "./" taken out.
QString command_name(const QString &command);
// The executable that the children run: the Store member `program_executable` when
// it is set, else the running executable.
QString program_executable();
} // namespace fb_convert_raw
