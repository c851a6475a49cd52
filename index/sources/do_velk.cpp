#include "index/sources/do_velk.h"

#include "index/sources/converter_frame.h"

namespace do_velk {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_velk
