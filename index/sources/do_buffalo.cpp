#include "index/sources/do_buffalo.h"

#include "index/sources/converter_frame.h"

namespace do_buffalo {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_buffalo
