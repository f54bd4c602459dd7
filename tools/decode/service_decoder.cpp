// ServiceDecoder over the library's default decoder: this build of the
// library has one decoder per process, so one service at a time is decoded.
#include "tools/decode/service_decoder.h"

#include "korvane.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

class DefaultDecoder;
DefaultDecoder *g_active = nullptr;

class DefaultDecoder final : public ServiceDecoder {
public:
    explicit DefaultDecoder(ServiceDecoderSink &sink) : sink_(sink) {
        g_active = this;
        audio_pad_init(&DefaultDecoder::on_event);
        mot_decoder_init(&DefaultDecoder::on_event);
    }
    ~DefaultDecoder() override {
        audio_pad_exit();
        mot_decoder_exit();
        g_active = nullptr;
    }

    void feed_frame(ByteSpan frame) override { audio_gethering_pad(frame.data()); }
    bool refused_last() const override {
        return audio_property.frame_length == 0 || audio_property.fpad_type != 0;
    }

private:
    static int on_event(int event, int, int arg2, int length, uint8_t *data) {
        if (g_active == nullptr) return 0;
        if (length < 0) length = 0;
        if (event == RESPONSE_DLS) {
            const size_t bound = data == dls_buf ? sizeof dls_buf : static_cast<size_t>(length);
            const size_t n = static_cast<size_t>(length) < bound ? static_cast<size_t>(length) : bound;
            g_active->sink_.on_label({arg2, ByteSpan(data, n)});
        } else if (event == RESPONSE_MOT_OBJECT) {
            DecodedSlide slide;
            slide.body = ByteSpan(data, static_cast<size_t>(length));
            for (const mot_object_t &slot : mot_object_mngr_list) {
                if (slot.body == nullptr || slot.body != data) continue;
                slide.transport_id = slot.transport_id;
                const ByteSpan name(slot.content_name, sizeof slot.content_name);
                if (name.at(1) != 0) slide.content_name = mot_content_name_text(name);
                break;
            }
            g_active->sink_.on_slide(slide);
        }
        return 0;
    }

    ServiceDecoderSink &sink_;
};

}  // namespace

std::unique_ptr<ServiceDecoder> ServiceDecoder::create(ServiceDecoderSink &sink, int app_type) {
    if (g_active != nullptr || !supports_app_type(app_type)) return nullptr;
    return std::make_unique<DefaultDecoder>(sink);
}

bool ServiceDecoder::supports_app_type(int app_type) { return app_type == 12; }

}  // namespace korvane::tool
