/*
 * Wraps a HeadMeter in a GObject that implements GConverter, so that a GConverterInputStream
 * passes a connection's bytes through unchanged while counting each request head up to its blank
 * line. When a head grows past the limit, the overflow callback runs once, and every later byte is
 * consumed without being passed on, so the rest of that head never reaches libsoup. expectHead
 * rearms the count for the next request on the same converter.
 */
#include "server/HeaderLimitConverter.h"

#include <gio/gio.h>

#include <cstring>

namespace zeb {
namespace {

struct HeadMeter {
    std::size_t limit = 0;
    HeaderLimitConverter::Overflow overflow;
    bool inHead = true;
    bool overflowed = false;
    std::size_t headBytes = 0;
    int blankLineProgress = 0; // how much of "\r\n\r\n" the last bytes matched

    // Counts the head bytes of `data`; false once the head is too large.
    bool measure(const char* data, std::size_t size) {
        static const char kEnd[] = "\r\n\r\n";
        // The loop stops at the blank line, so body bytes in the same buffer are neither counted
        // nor matched.
        for (std::size_t index = 0; index < size && inHead; ++index) {
            ++headBytes;
            char byte = data[index];
            if (byte == kEnd[blankLineProgress]) {
                ++blankLineProgress;
            } else {
                // A mismatching '\r' may itself start a new "\r\n\r\n": in "\r\n\r\r\n\r\n" the
                // fourth byte drops progress from 3 to 1, and the last three bytes bring it to 4.
                blankLineProgress = byte == '\r' ? 1 : 0;
            }
            if (blankLineProgress == 4) {
                inHead = false;
            }
        }
        // The head's final byte counts too: with a limit of 10, a head of exactly 10 bytes passes
        // and an 11th byte fails.
        return headBytes <= limit;
    }
};

} // namespace
} // namespace zeb

struct ZebHeadMeterConverter {
    GObject parent;
    zeb::HeadMeter* meter;
};

struct ZebHeadMeterConverterClass {
    GObjectClass parent;
};

static void zeb_head_meter_converter_iface_init(GConverterIface* iface);

G_DEFINE_TYPE_WITH_CODE(ZebHeadMeterConverter, zeb_head_meter_converter, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_CONVERTER, zeb_head_meter_converter_iface_init))

static void zeb_head_meter_converter_init(ZebHeadMeterConverter* self) {
    self->meter = new zeb::HeadMeter;
}

static void zeb_head_meter_converter_finalize(GObject* object) {
    delete reinterpret_cast<ZebHeadMeterConverter*>(object)->meter;
    G_OBJECT_CLASS(zeb_head_meter_converter_parent_class)->finalize(object);
}

static void zeb_head_meter_converter_class_init(ZebHeadMeterConverterClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = zeb_head_meter_converter_finalize;
}

static GConverterResult zeb_head_meter_converter_convert(GConverter* converter, const void* inbuf, gsize inbufSize,
                                                         void* outbuf, gsize outbufSize, GConverterFlags flags,
                                                         gsize* bytesRead, gsize* bytesWritten, GError** error) {
    auto* meter = reinterpret_cast<ZebHeadMeterConverter*>(converter)->meter;
    bool atEnd = flags & G_CONVERTER_INPUT_AT_END;
    if (inbufSize == 0) {
        *bytesRead = 0;
        *bytesWritten = 0;
        if (atEnd) {
            return G_CONVERTER_FINISHED;
        }
        // No progress without input: the stream must read more before calling again.
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "more input needed");
        return G_CONVERTER_ERROR;
    }
    if (meter->overflowed) {
        *bytesRead = inbufSize; // swallowed: the answer is out, the connection closes soon
        *bytesWritten = 0;
        return atEnd ? G_CONVERTER_FINISHED : G_CONVERTER_CONVERTED;
    }
    // GIO's converter streams answer NO_SPACE by offering a larger output buffer.
    if (outbufSize == 0) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NO_SPACE, "no room to pass bytes on");
        return G_CONVERTER_ERROR;
    }
    // Only as many bytes as fit are measured and copied; the rest stay unread and come back in the
    // next call.
    gsize size = std::min(inbufSize, outbufSize);
    if (!meter->measure(static_cast<const char*>(inbuf), size)) {
        meter->overflowed = true;
        // overflowed is set first, so later calls take the swallowing branch and never reach the
        // callback again.
        if (meter->overflow) {
            meter->overflow();
        }
        *bytesRead = inbufSize;
        *bytesWritten = 0;
        return atEnd ? G_CONVERTER_FINISHED : G_CONVERTER_CONVERTED;
    }
    std::memcpy(outbuf, inbuf, size);
    *bytesRead = size;
    *bytesWritten = size;
    // The result is finished only when the input has ended and all of it fit; otherwise the stream
    // calls again for the remainder.
    return atEnd && size == inbufSize ? G_CONVERTER_FINISHED : G_CONVERTER_CONVERTED;
}

static void zeb_head_meter_converter_reset(GConverter*) {}

static void zeb_head_meter_converter_iface_init(GConverterIface* iface) {
    iface->convert = zeb_head_meter_converter_convert;
    iface->reset = zeb_head_meter_converter_reset;
}

namespace zeb {

GConverter* HeaderLimitConverter::create(std::size_t limit, Overflow overflow) {
    auto* converter = static_cast<ZebHeadMeterConverter*>(g_object_new(zeb_head_meter_converter_get_type(), nullptr));
    converter->meter->limit = limit;
    converter->meter->overflow = std::move(overflow);
    return G_CONVERTER(converter);
}

// Starts counting afresh; overflowed is left as it is, so a connection that already overflowed
// keeps swallowing.
void HeaderLimitConverter::expectHead(GConverter* converter) {
    auto* meter = reinterpret_cast<ZebHeadMeterConverter*>(converter)->meter;
    meter->inHead = true;
    meter->headBytes = 0;
    meter->blankLineProgress = 0;
}

} // namespace zeb
