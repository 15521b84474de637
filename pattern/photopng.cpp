#include "photoformats.h"

#include <climits>
#include <cstring>

#include <zlib.h>

using namespace PhotoFormats;

namespace {

// What libpng would allocate for one metadata chunk at most by its own default, here for all
// compressed metadata of a file together: each chunk inflated costs a few times its size again.
constexpr qint64 PNG_METADATA_INFLATED_LIMIT = 8'000'000;

// What the zlib stream inflates to, counted up to a little beyond limit bytes. A broken stream is
// libpng's to report; it costs no more than what came out before the break.
qint64 inflatedSize(const uchar *compressed, qint64 size, qint64 limit)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return limit + 1;
    stream.next_in = const_cast<Bytef *>(compressed);
    stream.avail_in = uInt(size);
    Bytef scratch[64 * 1024];
    qint64 total = 0;
    int status = Z_OK;
    while (status == Z_OK && total <= limit) {
        stream.next_out = scratch;
        stream.avail_out = sizeof scratch;
        status = inflate(&stream, Z_NO_FLUSH);
        total += qint64(sizeof scratch - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return total;
}

// The compressed part of a zTXt, iTXt or iCCP chunk, or null for none.
const uchar *compressedText(const char *type, const uchar *body, const uchar *end)
{
    const auto *keywordEnd = static_cast<const uchar *>(std::memchr(body, 0, size_t(end - body)));
    if (!keywordEnd)
        return nullptr;
    if (std::memcmp(type, "iTXt", 4) != 0) // keyword, 0, method, data
        return keywordEnd + 2 <= end ? keywordEnd + 2 : nullptr;
    // keyword, 0, compressed flag, method, language, 0, translated keyword, 0, text
    if (keywordEnd + 3 > end || keywordEnd[1] != 1)
        return nullptr;
    const uchar *language = keywordEnd + 3;
    const auto *languageEnd = static_cast<const uchar *>(std::memchr(language, 0, size_t(end - language)));
    if (!languageEnd)
        return nullptr;
    const uchar *translated = languageEnd + 1;
    const auto *translatedEnd
        = static_cast<const uchar *>(std::memchr(translated, 0, size_t(end - translated)));
    return translatedEnd ? translatedEnd + 1 : nullptr;
}

// A chunk's type as a big-endian number.
constexpr quint32 pngChunkKind(const char (&type)[5])
{
    return quint32(uchar(type[0])) << 24 | quint32(uchar(type[1])) << 16 | quint32(uchar(type[2])) << 8
        | quint32(uchar(type[3]));
}

// True when every chunk lies within the data and the compressed metadata of all chunks together
// inflates to no more than libpng's usual limit for one. libpng allocates a chunk's declared
// length before it reads the chunk, and Qt's PNG reader gives no way to set libpng's own limits.
bool pngChunksSound(const QByteArray &data)
{
    const uchar *p = bytes(data);
    const qint64 end = data.size();
    qint64 pos = 8;
    qint64 inflated = 0;
    while (pos + 12 <= end) {
        const qint64 length = bigEndian32(p + pos);
        const char *type = data.constData() + pos + 4;
        const quint32 kind = bigEndian32(p + pos + 4);
        if (length > end - pos - 12)
            return false;
        const uchar *body = p + pos + 8;
        if (kind == pngChunkKind("zTXt") || kind == pngChunkKind("iTXt") || kind == pngChunkKind("iCCP")) {
            if (const uchar *compressed = compressedText(type, body, body + length)) {
                inflated += inflatedSize(
                    compressed, body + length - compressed, PNG_METADATA_INFLATED_LIMIT - inflated);
                if (inflated > PNG_METADATA_INFLATED_LIMIT)
                    return false;
            }
        }
        if (kind == pngChunkKind("IEND"))
            return true;
        pos += 12 + length;
    }
    return pos == end;
}

} // namespace

// The size a PNG's header chunk declares, which libpng honours; empty when there is none.
QSize PhotoFormats::pngDeclaredSize(const QByteArray &data)
{
    if (data.size() < 24 || std::memcmp(data.constData() + 12, "IHDR", 4) != 0)
        return {};
    const quint32 width = bigEndian32(bytes(data) + 16);
    const quint32 height = bigEndian32(bytes(data) + 20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return {};
    return QSize(int(width), int(height));
}

CPhotoFile PhotoFormats::readPng(const QByteArray &data, qint64 maxPixels)
{
    // libpng reads every chunk before the pixels when it is asked the size: the header is read
    // here, before the chunks are judged.
    const QSize declared = pngDeclaredSize(data);
    if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
        CPhotoFile result;
        result.status = CPhotoFile::TooLarge;
        result.declaredSize = declared;
        return result;
    }
    return pngChunksSound(data) ? readWithQt(data, "png", maxPixels) : CPhotoFile();
}
