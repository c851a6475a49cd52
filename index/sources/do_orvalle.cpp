#include "index/sources/do_orvalle.h"

#include "index/sources/converter_frame.h"

namespace do_orvalle {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_orvalle
