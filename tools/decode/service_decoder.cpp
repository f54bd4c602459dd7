// ServiceDecoder over the library's korvane_decoder objects: each service
// has a decoder of its own, sharing nothing with the others.
#include "tools/decode/service_decoder.h"

#include "korvane.h"
#include "tools/decode/event_records.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

// The library hands back the user pointer given in open(), and each callback casts it to this
// object and passes the event on to sink_. The object must therefore keep its address while
// decoder_ exists; create() puts it on the heap, where moving the unique_ptr leaves it in place.
class LibraryDecoder final : public ServiceDecoder {
public:
    explicit LibraryDecoder(ServiceDecoderSink &sink) : sink_(sink) {}
    ~LibraryDecoder() override { korvane_decoder_free(decoder_); }

    bool open(uint32_t app_type) {
        korvane_events events{};
        events.size = sizeof events;
        events.label = &LibraryDecoder::on_label;
        events.slide = &LibraryDecoder::on_slide;
        events.dlplus = [](void *user, const korvane_label *label, const korvane_dlplus *tags) {
            static_cast<LibraryDecoder *>(user)->sink_.on_dlplus(dlplus_event(*label, *tags, 0, 0));
        };
        events.label_clear = [](void *user) { static_cast<LibraryDecoder *>(user)->sink_.on_clear(); };
        decoder_ = korvane_decoder_new(&events, this);
        // A decoder that was made but refuses the application type stays in decoder_, and the
        // destructor frees it when create() drops the object.
        return decoder_ != nullptr && korvane_decoder_set_slideshow_app_type(decoder_, app_type) == 0;
    }

    void feed_frame(ByteSpan frame) override { korvane_decoder_feed_frame(decoder_, frame.data(), frame.size()); }
    bool feed_access_unit(ByteSpan au) override {
        // Only a negative result counts as failure; zero is a success.
        return korvane_decoder_feed_aac_access_unit(decoder_, au.data(), au.size()) >= 0;
    }
    // True when there is no property to read, when its frame length is zero, or when its F-PAD
    // type is not 0.
    bool refused_last() const override {
        const audio_property_t *p = korvane_decoder_property(decoder_);
        return p == nullptr || p->frame_length == 0 || p->fpad_type != 0;
    }

private:
    static void on_label(void *user, const korvane_label *label) {
        static_cast<LibraryDecoder *>(user)->sink_.on_label(
            {static_cast<int>(label->charset), ByteSpan(label->bytes, label->length)});
    }
    static void on_slide(void *user, const korvane_slide *slide) {
        DecodedSlide s;
        s.transport_id = static_cast<long>(slide->transport_id);
        s.body = ByteSpan(slide->body, slide->body_length);
        s.parameters = slide_event(*slide, 0, 0);
        // Without a name, content_name stays nullopt rather than becoming an empty string.
        if (slide->content_name_length > 0) {
            // The ContentName field as the single-stream decode reads it:
            // the character set byte, then the name.
            std::string field(1, static_cast<char>(slide->content_name_charset << 4));
            // The shift above has put the character set in the high four bits, so 4 became 0x40.
            field.append(reinterpret_cast<const char *>(slide->content_name), slide->content_name_length);
            s.content_name =
                mot_content_name_text(ByteSpan(reinterpret_cast<const uint8_t *>(field.data()), field.size()));
        }
        static_cast<LibraryDecoder *>(user)->sink_.on_slide(s);
    }

    // Held by reference, so the sink must outlive this object.
    ServiceDecoderSink &sink_;
    korvane_decoder *decoder_ = nullptr;
};

}  // namespace

std::unique_ptr<ServiceDecoder> ServiceDecoder::create(ServiceDecoderSink &sink, int app_type) {
    // Checked before the cast to unsigned, so that a negative type never reaches the library.
    if (!supports_app_type(app_type)) return nullptr;
    auto d = std::make_unique<LibraryDecoder>(sink);
    if (!d->open(static_cast<uint32_t>(app_type))) return nullptr;
    return d;
}

bool ServiceDecoder::supports_app_type(int app_type) { return app_type >= 4 && app_type <= 30; }

}  // namespace korvane::tool
