#include "index/sources/do_brenmoor.h"

#include "index/sources/converter_frame.h"

namespace do_brenmoor {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_brenmoor
