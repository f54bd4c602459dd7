// Reception under damage (EN 300 401, 7.4.5: labels and data groups carry CRCs
// so that a receiver can refuse what reception has broken). The reference
// streams, Layer II frames and DAB+ access units, damaged the ways reception
// damages them with fixed seeds, through the default decoder and a
// korvane_decoder: nothing is ever delivered that the stream does not carry
// (labels by bytes and character set, slides by body digest), the library
// gives back everything it held, and the korvane_decoder recovers at least as
// many labels and slides as the default decoder at every level, for each
// carriage apart. Slides are compared like with like: event 402 of the default
// decoder reports JPEG bodies only, a korvane_decoder's slide event PNG too, so
// the comparison counts the korvane_decoder's JPEG slides only.
//
// KORVANE_RECEPTION_SEEDS=n runs n seeds per stream and level (default 5);
// KORVANE_RECEPTION_TABLE=1 prints the recovery table after the suite
// (scripts/reception-table.sh).
#include "reception.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace korvane::test {

// gtest names a level by its damage.
void PrintTo(const Damage &damage, std::ostream *os) { *os << damage_name(damage); }

namespace {

constexpr Damage kLevels[] = {
    {DamageKind::None, 0},          {DamageKind::BitErrors, 1e-4},  {DamageKind::BitErrors, 1e-3},
    {DamageKind::BitErrors, 3e-3},  {DamageKind::BitErrors, 1e-2},  {DamageKind::LostRandom, 0.01},
    {DamageKind::LostRandom, 0.05}, {DamageKind::LostRandom, 0.10}, {DamageKind::LostRandom, 0.20},
    {DamageKind::LostBursts, 0.01}, {DamageKind::LostBursts, 0.05}, {DamageKind::LostBursts, 0.10},
    {DamageKind::LostBursts, 0.20}, {DamageKind::Dropped, 0.01},    {DamageKind::Dropped, 0.05},
};

constexpr DecoderKind kDecoders[] = {DecoderKind::Default, DecoderKind::Object};
constexpr Carriage kCarriages[] = {Carriage::LayerII, Carriage::DabPlus};

size_t streams_of(Carriage carriage) {
    size_t n = 0;
    for (const ReferenceStream &stream : reference_streams()) n += stream.carriage == carriage ? 1 : 0;
    return n;
}

unsigned seed_count() {
    const char *text = std::getenv("KORVANE_RECEPTION_SEEDS");
    const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<unsigned>(n) : 5u;
}

// One level over every stream and seed, through every decoder.
struct Row {
    // Sums per carriage present; foreign lines carry their run.
    std::map<Carriage, std::map<DecoderKind, Tally>> by_carriage;
    std::vector<std::string> leaks;  // runs whose decoder left blocks behind
};

// Each level is run once per process, whichever of its tests asks first.
const Row &row_of(const Damage &damage) {
    static std::map<std::string, Row> rows;
    const std::string name = damage_name(damage);
    const auto found = rows.find(name);
    if (found != rows.end()) return found->second;
    Row &row = rows[name];
    const unsigned seeds = damage.kind == DamageKind::None ? 1u : seed_count();
    for (const ReferenceStream &stream : reference_streams()) {
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            const std::vector<Frame> frames = damage_stream(stream, damage, seed);
            for (DecoderKind decoder : kDecoders) {
                const std::string run =
                    stream.name + ", " + name + ", seed " + std::to_string(seed) + ", " + decoder_name(decoder);
                const Delivered delivered = receive(decoder, stream.carriage, frames);
                const Tally t = tally(delivered, stream);
                Tally &sum = row.by_carriage[stream.carriage][decoder];
                sum.labels += t.labels;
                sum.slides += t.slides;
                sum.jpeg_slides += t.jpeg_slides;
                sum.foreign_labels += t.foreign_labels;
                sum.foreign_slides += t.foreign_slides;
                for (const std::string &line : t.foreign) sum.foreign.push_back(run + ": " + line);
                if (delivered.live_after != 0)
                    row.leaks.push_back(run + ": " + std::to_string(delivered.live_after) + " blocks");
            }
        }
    }
    return row;
}

bool table_wanted() {
    const char *print = std::getenv("KORVANE_RECEPTION_TABLE");
    return print != nullptr && *print != '\0' && *print != '0';
}

void print_table(Carriage carriage) {
    const auto &sent = row_of(Damage{}).by_carriage.at(carriage).at(kDecoders[0]);
    std::printf(
        "\nRecovery over %zu %s streams x %u seeds: deliveries of labels and slides that the stream"
        " carries, of %ld and %ld per level (first row: the undamaged streams, one run each; korvane_decoder"
        " slides: all, and in brackets the JPEG ones that the comparison counts); never sent: delivered"
        " though not carried\n\n",
        streams_of(carriage), carriage_name(carriage), seed_count(), sent.labels * static_cast<long>(seed_count()),
        sent.slides * static_cast<long>(seed_count()));
    std::printf("| damage |");
    for (DecoderKind d : kDecoders) std::printf(" %s: labels | slides | never sent |", decoder_name(d));
    std::printf("\n|---|");
    for (size_t i = 0; i < std::size(kDecoders); ++i) std::printf("---:|---:|---:|");
    std::printf("\n");
    for (const Damage &damage : kLevels) {
        const auto &row = row_of(damage).by_carriage.at(carriage);
        std::printf("| %s |", damage_name(damage).c_str());
        for (DecoderKind d : kDecoders) {
            const Tally &t = row.at(d);
            if (d == DecoderKind::Object && t.jpeg_slides != t.slides)
                std::printf(" %ld | %ld (%ld) | %ld |", t.labels, t.slides, t.jpeg_slides,
                            t.foreign_labels + t.foreign_slides);
            else
                std::printf(" %ld | %ld | %ld |", t.labels, t.slides, t.foreign_labels + t.foreign_slides);
        }
        std::printf("\n");
    }
}

class Reception : public ::testing::TestWithParam<Damage> {
public:
    // The recovery tables, one per carriage, when asked for
    // (scripts/reception-table.sh).
    static void TearDownTestSuite() {
        if (!table_wanted()) return;
        for (Carriage carriage : kCarriages)
            if (streams_of(carriage) > 0) print_table(carriage);
        std::fflush(stdout);
    }

protected:
    void SetUp() override {
        if (reference_streams().empty())
            GTEST_SKIP() << "no Layer II or DAB+ reference stream in " << KORVANE_SHARED_DIR << "/streams";
    }
};

TEST_P(Reception, DeliversNothingThatWasNotSent) {
    const Row &row = row_of(GetParam());
    for (const auto &[carriage, by_decoder] : row.by_carriage)
        for (DecoderKind decoder : kDecoders)
            for (const std::string &line : by_decoder.at(decoder).foreign)
                ADD_FAILURE() << "delivered but never sent: " << line;
    for (const std::string &line : row.leaks) ADD_FAILURE() << "left after the decoder's end: " << line;
    if (GetParam().kind == DamageKind::None) {
        // Undamaged, every decoder delivers labels and slides from either
        // carriage: the comparison is not an empty one.
        for (const auto &[carriage, by_decoder] : row.by_carriage)
            for (DecoderKind decoder : kDecoders) {
                EXPECT_GT(by_decoder.at(decoder).labels, 0) << carriage_name(carriage) << ", " << decoder_name(decoder);
                EXPECT_GT(by_decoder.at(decoder).slides, 0) << carriage_name(carriage) << ", " << decoder_name(decoder);
            }
    }
}

// Summed over the streams and seeds of the level, for each carriage; slides
// JPEG only (see the top).
TEST_P(Reception, KorvaneDecoderRecoversAtLeastWhatTheDefaultDecoderDoes) {
    const Row &row = row_of(GetParam());
    for (const auto &[carriage, by_decoder] : row.by_carriage) {
        const Tally &object = by_decoder.at(DecoderKind::Object);
        const Tally &fallback = by_decoder.at(DecoderKind::Default);
        EXPECT_GE(object.labels, fallback.labels) << carriage_name(carriage) << ": labels";
        EXPECT_GE(object.jpeg_slides, fallback.jpeg_slides) << carriage_name(carriage) << ": JPEG slides";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Reception, ::testing::ValuesIn(kLevels), [](const auto &info) {
    std::string n = damage_name(info.param);
    std::string out;
    for (char c : n) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.push_back(c);
        else if (c == '-')
            out += "minus";
        else if (!out.empty() && out.back() != '_')
            out.push_back('_');
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
});

}  // namespace
}  // namespace korvane::test
