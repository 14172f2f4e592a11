#pragma once

#include <QIcon>
#include <QList>

namespace skyreef {

/// The twelve 16 x 16 menu images, by index: 0 open, 1 save, 2 help, 3 exit,
/// 4 restore level, 5 restore ROM, 6 restore palette, 7 spare, 8 load
/// palette, 9 save palette, 10 about, 11 spare.
QList<QIcon> makeImageList();

/// The program's own icon.
QIcon makeAppIcon();

} // namespace skyreef
