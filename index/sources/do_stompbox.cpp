#include "index/sources/do_stompbox.h"

#include "index/sources/converter_frame.h"

namespace do_stompbox {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_stompbox
