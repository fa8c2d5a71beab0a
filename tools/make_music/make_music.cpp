// Writes the game's music loops as Ogg Vorbis files: short generated tunes of
// sine notes, so the data folder holds nothing copied from elsewhere.
//
//   make_music <output.ogg> <theme|loading|ingame|tone> [seconds]
//
// "tone" is a plain 440 Hz tone (for tests). Mono, 22050 Hz.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// Rendering and the encoder both use this rate; if they differed, pitch and length would shift.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// One note: frequency in Hz (0 = rest) and length in beats.
struct Note {
    double hz;
    double beats;
};

// Twelve semitones double the frequency, so 0 gives 440 Hz, -12 gives 220 Hz and 12 gives 880 Hz.
double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Renders a tune: each note a sine with its first two overtones and a soft
// attack and release, so the loop joins without clicks.
std::vector<float> Render(const std::vector<Note>& tune, double beatSeconds, double gain) {
    std::vector<float> out;
    for (const Note& note : tune) {
        // The length is cut to whole samples: half a beat at 0.5 s is 5512.5 samples, so 5512 are
        // written.
        const int n = static_cast<int>(note.beats * beatSeconds * kRate);
        // The ramp is 20 ms (441 samples) or a quarter of a shorter note, so attack and release
        // never overlap. A note under four samples gets 0, and then neither division by edge below
        // is reached.
        const int edge = std::min(n / 4, kRate / 50);
        for (int i = 0; i < n; ++i) {
            double v = 0;
            // A rest skips the sine but still pushes its zeros, which keeps the timing of the
            // notes after it.
            if (note.hz > 0) {
                const double t = static_cast<double>(i) / kRate;
                v = std::sin(2 * kPi * note.hz * t) + 0.3 * std::sin(4 * kPi * note.hz * t) +
                    0.1 * std::sin(6 * kPi * note.hz * t);
                double env = 1.0;
                if (i < edge) env = static_cast<double>(i) / edge;
                if (n - i < edge) env = static_cast<double>(n - i) / edge;
                // The three partials add up to at most 1 + 0.3 + 0.1 = 1.4, so dividing by 1.4
                // keeps the peak within gain.
                v *= env * gain / 1.4;
            }
            out.push_back(static_cast<float>(v));
        }
    }
    return out;
}

std::vector<float> MakePiece(const std::string& kind, double seconds) {
    if (kind == "tone") {
        // This needs a positive length; main passes 1 second when none was given.
        std::vector<float> out(static_cast<size_t>(seconds * kRate));
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 440.0 * i / kRate));
        return out;
    }
    std::vector<Note> tune;
    double beat = 0.3;
    if (kind == "theme") {  // a slow rising call in A minor
        // Offsets count from A3 (220 Hz) because of the -12, so 12 is A4 and -2 is the G below A3.
        for (int s : {0, 3, 7, 12, 10, 7, 5, 3, 0, -2, 0, 7}) tune.push_back({NoteHz(s - 12), 1});
        tune.push_back({0, 1});
        beat = 0.4;
    } else if (kind == "loading") {  // a quiet pulse
        // Odd bars sit two semitones higher, so the root alternates between A2 (110 Hz) and B2.
        for (int bar = 0; bar < 4; ++bar)
            for (int s : {0, 7, 0, 5}) tune.push_back({NoteHz(s - 24 + (bar % 2) * 2), 0.5});
        beat = 0.5;
    } else if (kind == "ingame") {  // a march figure
        for (int s : {0, 0, 4, 7, 4, 0, -5, 0, 2, 4, 5, 7, 5, 4, 2, 0}) tune.push_back({NoteHz(s - 12), 0.5});
        beat = 0.5;
    } else {
        // The empty result is how main learns that the name is unknown.
        return {};
    }
    std::vector<float> one = Render(tune, beat, kind == "loading" ? 0.35 : 0.5);
    std::vector<float> out;
    // Without a length the piece is played once. Otherwise whole copies are appended until there
    // is enough and the surplus is cut, which may fall inside a note.
    const size_t wanted = seconds > 0 ? static_cast<size_t>(seconds * kRate) : one.size();
    while (out.size() < wanted) out.insert(out.end(), one.begin(), one.end());
    out.resize(wanted);
    return out;
}

bool WriteOgg(const char* path, const std::vector<float>& samples) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.1f) != 0) {
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "make_music");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 20240313);  // a fixed serial number keeps the files reproducible

    ogg_packet header, comments, codebooks;
    // The three header packets must come before any audio. Flushing them puts them on pages of
    // their own, so the audio starts on a fresh page as Ogg Vorbis requires.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    bool ok = true;
    // After one failed write the && chain skips the later ones, while the encoding loop still runs
    // to its end and the cleanup is reached.
    auto writePage = [&] { ok = ok && std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len) &&
                                std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len); };
    while (ogg_stream_flush(&os, &page) != 0) writePage();

    size_t pos = 0;
    bool eos = false;
    while (!eos) {
        const size_t chunk = std::min<size_t>(4096, samples.size() - pos);
        if (chunk == 0) {
            // Writing zero samples tells the encoder that the input is over. It then marks the
            // last packet, and without that mark eos would never be set and the loop would not
            // end.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            std::memcpy(buffer[0], samples.data() + pos, chunk * sizeof(float));
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            pos += chunk;
        }
        // One chunk may complete no block or several, so the encoder is drained before more
        // samples go in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    writePage();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // The info is cleared last because the encoder state still refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // The close stands first so that it runs even after a failed write, and an error in flushing
    // the last bytes counts too.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_music <output.ogg> <theme|loading|ingame|tone> [seconds]\n");
        return 2;
    }
    // Text that is not a number reads as 0 and so acts like a missing length.
    const double seconds = argc > 3 ? std::atof(argv[3]) : 0;
    const std::vector<float> samples = MakePiece(argv[2], argv[2] == std::string("tone") && seconds <= 0 ? 1.0 : seconds);
    if (samples.empty()) {
        std::fprintf(stderr, "make_music: unknown piece %s\n", argv[2]);
        return 2;
    }
    if (!WriteOgg(argv[1], samples)) {
        std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
