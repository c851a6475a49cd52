#include "index/sources/do_extractedindex.h"

#include "index/sources/converter_frame.h"

namespace do_extractedindex {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_extractedindex
