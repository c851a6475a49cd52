#include "index/sources/do_user.h"

#include "index/sources/converter_frame.h"

namespace do_user {

void main(const QStringList &args)
{
    converter_frame::not_built_yet(args);
}

} // namespace do_user
