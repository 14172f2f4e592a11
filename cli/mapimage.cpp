#include "mapimage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <stdexcept>

namespace skyreef::cli {

std::vector<std::uint8_t> EncodePng(const RgbImage& image) {
    // RgbImage's pixels are laid out as Format_RGB32's, so the image is
    // wrapped, not converted; save() only reads it.
    const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width,
                      image.height, image.width * 4, QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "PNG")) {
        throw std::runtime_error("cannot encode the map as PNG");
    }
    return {data.begin(), data.end()};
}

} // namespace skyreef::cli
