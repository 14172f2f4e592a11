/*
 * Makes and applies IPS and BPS patches between byte vectors. IPS creation finds spans of changed
 * bytes and writes each as literal and run records, keeping every record's start off IpsEofOffset,
 * the offset ApplyIps takes as the end. BPS creation builds a hashed delta through bpsdelta and a
 * linear patch and keeps the smaller. ApplyBps checks the patch's own CRC, both sizes and the
 * source's CRC before rebuilding the target action by action, taking its CRC as it grows. Every
 * refusal is an IoError with iocode::BadPatch.
 */
#include "patch.h"

#include "bpsdelta.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <zlib.h>

namespace skyreef {

namespace {

/// A patch that cannot be made or applied, and why.
IoError PatchRefused(const std::string& why) {
    return IoError(iocode::BadPatch, why);
}

// False for data shorter than the magic, so a short patch is never read past its end.
bool StartsWith(const Bytes& data, const char* magic) {
    std::size_t n = std::strlen(magic);
    return data.size() >= n && std::memcmp(data.data(), magic, n) == 0;
}

void Append(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// Writes the low `bytes` bytes of value, most significant first, as IPS offsets and lengths are
// stored; higher bits are dropped.
void AppendBigEndian(Bytes& out, std::size_t value, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

void AppendLittleEndian32(Bytes& out, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

// ---- IPS ----

// Unchanged bytes between two changes cost less inside one record than a
// second record's five-byte header does.
constexpr std::size_t kIpsMergeGap = 4;

struct Span {
    std::size_t begin;
    std::size_t end;
};

// Bytes past the source's end always count as changed, so a longer target's tail lands in spans.
// Changes at 10 and 15 leave 11..14 between; 15 - 11 = 4 is within kIpsMergeGap, so they become
// one span 10..16.
std::vector<Span> IpsSpans(const Bytes& source, const Bytes& target) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (i < source.size() && source[i] == target[i]) {
            continue;
        }
        if (!spans.empty() && i - spans.back().end <= kIpsMergeGap) {
            spans.back().end = i + 1;
        } else {
            // A record at the "EOF" offset would end the patch there; the
            // gap rule keeps the byte before free to start it instead.
            std::size_t begin = i == IpsEofOffset ? i - 1 : i;
            spans.push_back({begin, i + 1});
        }
    }
    return spans;
}

// Counts bytes equal to data[from] from there on: at least 1, capped at end and at
// IpsMaxRecordLength.
std::size_t RunLength(const Bytes& data, std::size_t from, std::size_t end) {
    std::size_t limit = std::min(end, from + IpsMaxRecordLength);
    std::size_t n = from + 1;
    while (n < limit && data[n] == data[from]) {
        ++n;
    }
    return n - from;
}

// A run record costs 8 bytes; written literally the run costs its length,
// plus a header of 5 for each literal record it would otherwise split off.
bool RunPaysAtRecordStart(std::size_t run, bool reachesSpanEnd) {
    // At a record's start, reaching the span's end, 8 beats 5 + run once run is 4; otherwise the
    // run record also forces a new 5-byte header for what follows, so 13 must beat 5 + run, which
    // takes a run of 9.
    return reachesSpanEnd ? run > 3 : run > 8;
}

// Inside a literal its header is already paid: at the span's end a run record's 8 must beat the
// run's bytes (a run of 9); otherwise it and the next literal's header cost 13 (a run of 14).
bool RunPaysInsideLiteral(std::size_t run, bool reachesSpanEnd) {
    return reachesSpanEnd ? run > 8 : run > 13;
}

void EmitIpsSpan(const Bytes& target, const Span& span, Bytes& out) {
    std::size_t p = span.begin;
    while (p < span.end) {
        std::size_t run = RunLength(target, p, span.end);
        if (RunPaysAtRecordStart(run, p + run == span.end)) {
            // Shortened by one, the run keeps 3 bytes or more, as a paying run has at least 4, and
            // the next record starts one byte earlier.
            if (p + run == IpsEofOffset && p + run < span.end) {
                --run;
            }
            // A run record: offset, a zero size that marks it, the 2-byte count and the one
            // repeated byte.
            AppendBigEndian(out, p, 3);
            AppendBigEndian(out, 0, 2);
            AppendBigEndian(out, run, 2);
            out.push_back(target[p]);
            p += run;
            continue;
        }
        // The literal takes in following runs too short to pay, stopping before the first that
        // does or at the longest record.
        std::size_t q = p + run;
        while (q < span.end && q - p < IpsMaxRecordLength) {
            std::size_t next = RunLength(target, q, span.end);
            if (RunPaysInsideLiteral(next, q + next == span.end)) {
                break;
            }
            q += next;
        }
        q = std::min(q, p + IpsMaxRecordLength);
        if (q == IpsEofOffset && q < span.end) {
            // Let the next record start one byte later, or earlier when
            // this one is already full.
            if (q - p < IpsMaxRecordLength) {
                ++q;
            } else {
                --q;
            }
        }
        // q > p holds here: q starts past a run of at least 1 byte and is only moved back when the
        // record is full.
        AppendBigEndian(out, p, 3);
        AppendBigEndian(out, q - p, 2);
        out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(p),
                   target.begin() + static_cast<std::ptrdiff_t>(q));
        p = q;
    }
}

std::size_t ReadBigEndian(const Bytes& data, std::size_t pos, int bytes) {
    std::size_t value = 0;
    for (int k = 0; k < bytes; ++k) {
        value = (value << 8) | data[pos + k];
    }
    return value;
}

// Grows out with zero bytes when a record writes past its end, so a gap between the old end and
// offset reads as zeros.
void WriteAt(Bytes& out, std::size_t offset, const std::uint8_t* data, std::size_t size) {
    if (out.size() < offset + size) {
        out.resize(offset + size);
    }
    std::copy(data, data + size, out.begin() + static_cast<std::ptrdiff_t>(offset));
}

/// Where the furthest record of an IPS patch ends, as far as it reads;
/// ApplyIps itself judges whether it is whole.
std::size_t IpsFurthestEnd(const Bytes& patch) {
    std::size_t end = 0;
    // Starts after "PATCH" and stops quietly at a cut-off record, which ApplyIps then refuses.
    std::size_t pos = 5;
    while (pos + 3 <= patch.size()) {
        const std::size_t offset = ReadBigEndian(patch, pos, 3);
        if (offset == IpsEofOffset || pos + 5 > patch.size()) {
            break;
        }
        std::size_t size = ReadBigEndian(patch, pos + 3, 2);
        pos += 5;
        // A run record: its count is the 2 bytes after the header, and its value byte follows.
        if (size == 0) {
            if (pos + 3 > patch.size()) {
                break;
            }
            size = ReadBigEndian(patch, pos, 2);
            pos += 3;
        } else {
            pos += size;
        }
        // Used only to size ApplyIps's reservation; 3-byte offsets and 2-byte sizes keep it below
        // 2^24 + 2^16.
        end = std::max(end, offset + size);
    }
    return end;
}

// ---- BPS ----

using bps::SourceCopy;
using bps::SourceRead;
using bps::TargetCopy;
using bps::TargetRead;
using BpsAction = bps::Action;

// length must be at least 1: the format stores length - 1 above the two action bits.
void AppendBpsAction(Bytes& out, BpsAction action, std::size_t length) {
    bps::AppendNumber(out, (static_cast<std::uint64_t>(length - 1) << 2) | action);
}

class BpsReader {
public:
    // end is where the actions stop, before the 12-byte footer, so no read reaches the CRCs.
    BpsReader(const Bytes& patch, std::size_t end) : patch_(patch), end_(end) {}

    // Each byte adds its 7 bits times shift, and each non-final byte also adds the next shift,
    // undoing AppendNumber's decrement: bytes 0x00 0x81 give 0, then 128 added, then 1 * 128, so
    // 256. Both checks refuse a value that would pass UINT64_MAX.
    std::uint64_t Number() {
        std::uint64_t value = 0;
        std::uint64_t shift = 1;
        for (;;) {
            std::uint8_t x = Byte();
            std::uint64_t part = static_cast<std::uint64_t>(x & 0x7F);
            if (shift > (1ull << 56) || part > (UINT64_MAX - value) / shift) {
                throw PatchRefused("damaged BPS patch: a number is too large");
            }
            value += part * shift;
            if (x & 0x80) {
                return value;
            }
            shift <<= 7;
            if (value > UINT64_MAX - shift) {
                throw PatchRefused("damaged BPS patch: a number is too large");
            }
            value += shift;
        }
    }

    std::uint8_t Byte() {
        if (pos_ >= end_) {
            throw PatchRefused("damaged BPS patch: it ends inside an action");
        }
        return patch_[pos_++];
    }

    /// The next count bytes, in place.
    const std::uint8_t* Take(std::uint64_t count) {
        // pos_ never passes end_, so end_ - pos_ cannot wrap; the count is compared before pos_
        // moves.
        if (count > end_ - pos_) {
            throw PatchRefused("damaged BPS patch: it ends inside an action");
        }
        const std::uint8_t* data = patch_.data() + pos_;
        pos_ += count;
        return data;
    }

    void Skip(std::uint64_t count) {
        if (count > end_ - pos_) {
            throw PatchRefused("damaged BPS patch: the metadata runs past the end");
        }
        pos_ += count;
    }

    std::size_t Pos() const { return pos_; }
    void SetPos(std::size_t pos) { pos_ = pos; }
    bool AtEnd() const { return pos_ >= end_; }

private:
    const Bytes& patch_;
    std::size_t end_;
    std::size_t pos_ = 0;
};

std::uint32_t ReadLittleEndian32(const Bytes& data, std::size_t pos) {
    return static_cast<std::uint32_t>(data[pos]) |
           (static_cast<std::uint32_t>(data[pos + 1]) << 8) |
           (static_cast<std::uint32_t>(data[pos + 2]) << 16) |
           (static_cast<std::uint32_t>(data[pos + 3]) << 24);
}

// Moves a relative offset by a signed delta (low bit: sign), within 0..limit.
std::uint64_t MoveRelative(std::uint64_t offset, std::uint64_t encoded, std::uint64_t limit) {
    // For offset 100, encoded 7 is 3 backwards, giving 97, and encoded 6 gives 103. offset must
    // not exceed limit, which the callers keep; comparing against offset and limit - offset keeps
    // the arithmetic from wrapping.
    std::uint64_t delta = encoded >> 1;
    if (encoded & 1) {
        if (delta > offset) {
            throw PatchRefused("damaged BPS patch: a copy starts before the beginning");
        }
        return offset - delta;
    }
    if (delta > limit - offset) {
        throw PatchRefused("damaged BPS patch: a copy starts past the end");
    }
    return offset + delta;
}

std::string Hex32(std::uint32_t value) {
    static const char* digits = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int k = 7; k >= 0; --k, value >>= 4) {
        text[k] = digits[value & 0xF];
    }
    return text;
}

} // namespace

// crc chains: pass the previous result to continue over further bytes, or 0 to start.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

Bytes CreateIps(const Bytes& source, const Bytes& target) {
    if (source.size() > IpsMaxFileSize || target.size() > IpsMaxFileSize) {
        throw PatchRefused("IPS cannot describe files over 16 MiB (offsets are 3 bytes); use BPS");
    }
    Bytes out;
    Append(out, "PATCH");
    for (const Span& span : IpsSpans(source, target)) {
        EmitIpsSpan(target, span, out);
    }
    Append(out, "EOF");
    // The 3-byte length after "EOF" truncates; it is written only when the target is shorter, as
    // ApplyIps starts from a copy of the source.
    if (target.size() < source.size()) {
        AppendBigEndian(out, target.size(), 3);
    }
    return out;
}

Bytes ApplyIps(const Bytes& source, const Bytes& patch) {
    if (!StartsWith(patch, "PATCH")) {
        throw PatchRefused("not an IPS patch");
    }
    // Room for the furthest record first: growing later would hold the old
    // and the new copy at once.
    Bytes out;
    out.reserve(std::max(source.size(), IpsFurthestEnd(patch)));
    out = source;
    std::size_t pos = 5;
    // pos never passes patch.size(), so the subtraction cannot wrap.
    auto need = [&](std::size_t count) {
        if (patch.size() - pos < count) {
            throw PatchRefused("damaged IPS patch: it ends inside a record, before EOF");
        }
    };
    for (;;) {
        need(3);
        std::size_t offset = ReadBigEndian(patch, pos, 3);
        pos += 3;
        // Any record whose offset reads as IpsEofOffset ends the patch, which is why creation
        // never starts one there.
        if (offset == IpsEofOffset) {
            std::size_t rest = patch.size() - pos;
            if (rest == 3) {
                // Only ever shortens: a damaged or hostile length must not
                // pad the file out to 16 MiB.
                out.resize(std::min(out.size(), ReadBigEndian(patch, pos, 3)));
            } else if (rest != 0) {
                throw PatchRefused("damaged IPS patch: unexpected bytes after EOF");
            }
            return out;
        }
        need(2);
        std::size_t size = ReadBigEndian(patch, pos, 2);
        pos += 2;
        if (size == 0) {
            // Three bytes: the 2-byte count and the value byte.
            need(3);
            std::size_t run = ReadBigEndian(patch, pos, 2);
            if (run == 0) {
                throw PatchRefused("damaged IPS patch: a run record of length 0");
            }
            // A run past the current end grows out first; bytes between the old end and offset
            // become zeros.
            if (out.size() < offset + run) {
                out.resize(offset + run);
            }
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(offset), run, patch[pos + 2]);
            pos += 3;
        } else {
            need(size);
            WriteAt(out, offset, patch.data() + pos, size);
            pos += size;
        }
    }
}

namespace {

// Magic, source size, target size, then a metadata length of 0, so no metadata follows.
Bytes BpsHeader(const Bytes& source, const Bytes& target) {
    Bytes out;
    Append(out, "BPS1");
    bps::AppendNumber(out, source.size());
    bps::AppendNumber(out, target.size());
    bps::AppendNumber(out, 0);
    return out;
}

// The last CRC covers every byte before it, the other two CRCs included, which is what ApplyBps
// checks first.
void AppendBpsFooter(const Bytes& source, std::uint32_t targetCrc, Bytes& out) {
    AppendLittleEndian32(out, Crc32(source));
    AppendLittleEndian32(out, targetCrc);
    AppendLittleEndian32(out, Crc32(out));
}

} // namespace

Bytes CreateBpsDelta(const Bytes& source, const Bytes& target) {
    Bytes out = BpsHeader(source, target);
    bps::AppendDeltaActions(source, target, out);
    AppendBpsFooter(source, Crc32(target), out);
    return out;
}

Bytes CreateBps(const Bytes& source, const Bytes& target) {
    Bytes delta = CreateBpsDelta(source, target);
    Bytes linear = CreateBpsLinear(source, target);
    // On equal sizes the linear patch is kept.
    return delta.size() < linear.size() ? delta : linear;
}

Bytes CreateBpsLinear(const Bytes& source, const Bytes& target) {
    Bytes out = BpsHeader(source, target);
    // Positions past the source's end are never the same, so a grown tail goes out as TargetRead.
    auto same = [&](std::size_t i) { return i < source.size() && source[i] == target[i]; };
    std::size_t i = 0;
    while (i < target.size()) {
        std::size_t j = i;
        if (same(i)) {
            while (j < target.size() && same(j)) {
                ++j;
            }
            // SourceRead takes source bytes at the same positions, so an unchanged stretch costs
            // one action number.
            AppendBpsAction(out, SourceRead, j - i);
        } else {
            for (;;) {
                while (j < target.size() && !same(j)) {
                    ++j;
                }
                // One or two unchanged bytes cost less carried along than
                // two more action headers.
                std::size_t k = j;
                while (k < target.size() && k - j < 3 && same(k)) {
                    ++k;
                }
                // Stops at the target's end, at three or more unchanged bytes, or where unchanged
                // bytes run to the end; one or two between changes are absorbed, so changed, same,
                // same, changed becomes one TargetRead of 4.
                if (k == j || k - j >= 3 || k == target.size()) {
                    break;
                }
                j = k;
            }
            AppendBpsAction(out, TargetRead, j - i);
            out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(i),
                       target.begin() + static_cast<std::ptrdiff_t>(j));
        }
        i = j;
    }
    AppendBpsFooter(source, Crc32(target), out);
    return out;
}

Bytes ApplyBps(const Bytes& source, const Bytes& patch, std::uint64_t sizeLimit) {
    if (!StartsWith(patch, "BPS1")) {
        throw PatchRefused("not a BPS patch");
    }
    // At least four bytes of magic, three one-byte numbers and the 12-byte footer.
    if (patch.size() < 4 + 3 + 12) {
        throw PatchRefused("damaged BPS patch: too short");
    }
    // The footer holds three CRCs: the source's at actionsEnd, the target's at +4, the patch's own
    // at +8.
    const std::size_t actionsEnd = patch.size() - 12;
    // The patch's own CRC first: a damaged patch must be called damaged, not
    // taken for one made for another file.
    std::uint32_t wantPatch = ReadLittleEndian32(patch, actionsEnd + 8);
    std::uint32_t patchCrc = Crc32(patch.data(), patch.size() - 4);
    if (patchCrc != wantPatch) {
        throw PatchRefused("patch CRC mismatch (" + Hex32(patchCrc) + ", stored " +
                           Hex32(wantPatch) + "): the patch file is damaged");
    }
    BpsReader in(patch, actionsEnd);
    in.SetPos(4);
    std::uint64_t sourceSize = in.Number();
    std::uint64_t targetSize = in.Number();
    // Refused before the target is allocated: a few damaged or hostile bytes
    // must not claim gigabytes. No file the tool reads is larger either.
    for (auto [what, size] : {std::pair{"source", sourceSize}, std::pair{"target", targetSize}}) {
        if (size > sizeLimit) {
            throw PatchRefused(std::string("the patch declares a ") + what + " of " +
                               std::to_string(size) + " bytes, over the " +
                               std::to_string(sizeLimit >> 20) + " MiB limit");
        }
    }
    // The metadata is skipped unread; Skip refuses a length running past the actions' end.
    in.Skip(in.Number());

    if (sourceSize != source.size()) {
        throw PatchRefused("the patch is for a file of " + std::to_string(sourceSize) +
                           " bytes, this one has " + std::to_string(source.size()));
    }
    std::uint32_t wantSource = ReadLittleEndian32(patch, actionsEnd);
    std::uint32_t wantTarget = ReadLittleEndian32(patch, actionsEnd + 4);
    if (Crc32(source) != wantSource) {
        throw PatchRefused("source CRC mismatch (" + Hex32(Crc32(source)) + ", the patch wants " +
                           Hex32(wantSource) + "): the patch was not made for this file");
    }
    // Filled by appending, never cleared first, and checked as it grows: each
    // byte is written once and its CRC taken while it is still in the cache.
    Bytes out;
    out.reserve(static_cast<std::size_t>(targetSize));
    std::uint32_t targetCrc = 0;
    std::uint64_t sourceRelative = 0;
    std::uint64_t targetRelative = 0;
    while (!in.AtEnd()) {
        const std::uint64_t outPos = out.size();
        std::uint64_t code = in.Number();
        // Code 21 is 5 * 4 + 1: a TargetRead of 6 bytes. Checking length against what remains
        // keeps out within targetSize, so it never outgrows the reservation.
        std::uint64_t length = (code >> 2) + 1;
        if (length > targetSize - outPos) {
            throw PatchRefused("damaged BPS patch: an action writes past the target's end");
        }
        switch (code & 3) {
        case SourceRead:
            // SourceRead takes the source bytes at the target's own position.
            if (outPos + length > sourceSize) {
                throw PatchRefused("damaged BPS patch: a source read past the source's end");
            }
            out.insert(out.end(), source.data() + outPos, source.data() + outPos + length);
            break;
        case TargetRead: {
            const std::uint8_t* data = in.Take(length);
            out.insert(out.end(), data, data + length);
            break;
        }
        case SourceCopy:
            // sourceRelative moves by the stored delta, then on by length, so the next copy's
            // delta counts from where this one ended.
            sourceRelative = MoveRelative(sourceRelative, in.Number(), sourceSize);
            if (length > sourceSize - sourceRelative) {
                throw PatchRefused("damaged BPS patch: a source copy past the source's end");
            }
            out.insert(out.end(), source.data() + sourceRelative,
                       source.data() + sourceRelative + length);
            sourceRelative += length;
            break;
        case TargetCopy: {
            targetRelative = MoveRelative(targetRelative, in.Number(), targetSize);
            // The copy must start on a written byte; running on into bytes it writes itself is
            // allowed.
            if (targetRelative >= outPos) {
                throw PatchRefused("damaged BPS patch: a target copy reads bytes not written yet");
            }
            // The room is reserved, so the bytes stay where they are.
            out.resize(outPos + length);
            std::uint8_t* to = out.data() + outPos;
            const std::uint8_t* from = out.data() + targetRelative;
            if (targetRelative + length <= outPos) {
                std::memcpy(to, from, length);
            } else {
                // Overlapping: each byte may be one this copy just wrote,
                // repeating a pattern.
                for (std::uint64_t k = 0; k < length; ++k) {
                    // With out holding AB, a copy of 6 from 0 writes A and B, then reads those
                    // again: ABABABAB.
                    to[k] = from[k];
                }
            }
            targetRelative += length;
            break;
        }
        }
        // The CRC runs over each action's new bytes in order, so it ends as the CRC of the whole
        // target.
        targetCrc = Crc32(out.data() + outPos, length, targetCrc);
    }
    // An action stream that stops early leaves the target short and is refused here.
    if (out.size() != targetSize) {
        throw PatchRefused("damaged BPS patch: it describes " + std::to_string(out.size()) +
                           " of " + std::to_string(targetSize) + " target bytes");
    }
    if (targetCrc != wantTarget) {
        throw PatchRefused("target CRC mismatch (" + Hex32(targetCrc) + ", the patch wants " +
                           Hex32(wantTarget) + ")");
    }
    return out;
}

PatchKind DetectPatch(const Bytes& patch) {
    if (StartsWith(patch, "PATCH")) {
        return PatchKind::Ips;
    }
    if (StartsWith(patch, "BPS1")) {
        return PatchKind::Bps;
    }
    return PatchKind::Unknown;
}

// sizeLimit applies only to BPS; IPS output is bounded by its 3-byte offsets and 2-byte sizes.
Bytes ApplyPatch(const Bytes& source, const Bytes& patch, std::uint64_t sizeLimit) {
    switch (DetectPatch(patch)) {
    case PatchKind::Ips:
        return ApplyIps(source, patch);
    case PatchKind::Bps:
        return ApplyBps(source, patch, sizeLimit);
    case PatchKind::Unknown:
        break;
    }
    throw PatchRefused("not an IPS or BPS patch (it starts with neither \"PATCH\" nor \"BPS1\")");
}

} // namespace skyreef
