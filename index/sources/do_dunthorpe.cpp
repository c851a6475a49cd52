#include "index/sources/do_dunthorpe.h"

#include "index/sources/converter_frame.h"

namespace do_dunthorpe {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_dunthorpe
