#include "index/sources/do_skrivarna.h"

#include "index/sources/converter_frame.h"

namespace do_skrivarna {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_skrivarna
