#include "bpsdelta.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace skyreef::bps {

namespace {

// Windows of 8 bytes are hashed; a shorter match rarely pays for a copy's
// header and offset. Every 4th position is indexed: a match of 11 bytes or
// more still contains an indexed window, and backward extension recovers
// its start, at a quarter of the table work.
constexpr std::size_t kWindow = 8;
constexpr std::size_t kStep = 4;
// The widest stride between probes: a match of 43 bytes or more is still met.
// Strides are odd: one that is a multiple of kStep would keep meeting the
// same unindexed positions of a source match.
constexpr std::size_t kMaxStride = 31;

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// Equal bytes of a and b from the start, at most limit.
std::size_t Forward(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0) {
            return n + static_cast<std::size_t>(std::countr_zero(diff) >> 3);
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

/// Positions of windows by their hash; one (the latest) per bucket keeps the
/// table at 4 bytes a bucket and 8 MiB at most.
class WindowTable {
public:
    explicit WindowTable(std::size_t windows) {
        while (bits_ < 21 && (std::size_t{1} << bits_) < windows * 2) {
            ++bits_;
        }
        slots_.assign(std::size_t{1} << bits_, 0);
    }
    void Put(const std::uint8_t* window, std::size_t pos) {
        slots_[Hash(window)] = static_cast<std::uint32_t>(pos + 1);
    }
    /// A position whose window may equal this one, or SIZE_MAX.
    std::size_t Get(const std::uint8_t* window) const {
        std::uint32_t slot = slots_[Hash(window)];
        return slot == 0 ? SIZE_MAX : slot - 1;
    }

private:
    std::size_t Hash(const std::uint8_t* window) const {
        return static_cast<std::size_t>((Load64(window) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    int bits_ = 10;
    std::vector<std::uint32_t> slots_;
};

struct Match {
    Action kind = TargetRead; // TargetRead: none found
    std::size_t from = 0;     // where the copy reads, at the match's start
    std::size_t start = 0;    // the target position it starts at
    std::size_t length = 0;
    std::size_t cost = 0;
};

class DeltaEncoder {
public:
    DeltaEncoder(const Bytes& source, const Bytes& target, Bytes& out)
        : s_(source), t_(target), out_(out), sourceTable_(source.size() / kStep + 1),
          targetTable_(target.size() / kStep + 1) {
        for (std::size_t q = 0; q + kWindow <= s_.size(); q += kStep) {
            sourceTable_.Put(s_.data() + q, q);
        }
    }

    void Run() {
        const std::size_t size = t_.size();
        std::size_t p = 0;
        std::size_t literal = 0; // first target byte not yet described
        while (p < size) {
            IndexTargetBefore(p);
            Match best = BestAt(p, literal);
            // A match must save more than the action header it adds when
            // it splits a run of new bytes in two.
            if (best.kind == TargetRead || best.length <= best.cost + 1) {
                // Through long stretches of new bytes the probes spread out,
                // as each costs a cache miss or two; a match found late is
                // extended back to where it starts.
                p += 1 + 2 * std::min<std::size_t>((p - literal) >> 6, kMaxStride / 2);
                continue;
            }
            EmitLiteral(literal, best.start);
            Emit(best);
            p = best.start + best.length;
            literal = p;
        }
        EmitLiteral(literal, size);
    }

private:
    void IndexTargetBefore(std::size_t p) {
        // Only windows starting before p: a copy reads bytes already written
        // (it may run on into the bytes it writes itself).
        for (; indexed_ < p; indexed_ += kStep) {
            if (indexed_ + kWindow <= t_.size()) {
                targetTable_.Put(t_.data() + indexed_, indexed_);
            }
        }
    }

    std::size_t CopyCost(Action kind, std::size_t from, std::size_t length) const {
        std::size_t head = NumberSize(static_cast<std::uint64_t>(length - 1) << 2);
        if (kind == SourceRead) {
            return head;
        }
        std::size_t rel = kind == SourceCopy ? sourceRel_ : targetRel_;
        std::size_t delta = from > rel ? from - rel : rel - from;
        return head + NumberSize(static_cast<std::uint64_t>(delta) << 1);
    }

    /// The copy from base[from..] at target position p, extended forward and
    /// back into the bytes not yet described (never before minStart).
    void Consider(Match& best, Action kind, const Bytes& base, std::size_t from, std::size_t p,
                  std::size_t minStart) const {
        const std::size_t size = t_.size();
        if (from >= base.size() || (kind == TargetCopy && from >= p)) {
            return;
        }
        std::size_t length =
            Forward(base.data() + from, t_.data() + p, std::min(base.size() - from, size - p));
        if (length == 0) {
            return;
        }
        std::size_t back = 0;
        while (p - back > minStart && from > back && base[from - back - 1] == t_[p - back - 1]) {
            ++back;
        }
        Match m{kind, from - back, p - back, length + back, 0};
        m.cost = CopyCost(kind, m.from, m.length);
        auto gain = [](const Match& x) {
            return static_cast<std::ptrdiff_t>(x.length) - static_cast<std::ptrdiff_t>(x.cost);
        };
        if (best.kind == TargetRead || gain(m) > gain(best)) {
            best = m;
        }
    }

    Match BestAt(std::size_t p, std::size_t literal) const {
        Match best;
        if (p < s_.size()) {
            // Same place: SourceRead, which needs no offset. It cannot reach
            // back into new bytes, which were tried here before.
            Consider(best, SourceRead, s_, p, p, p);
        }
        // Where the last source copy left off: an edit inside a moved block.
        if (lastSourceEnd_ <= p) {
            Consider(best, SourceCopy, s_, sourceRel_ + (p - lastSourceEnd_), p, literal);
        }
        if (p > 0) {
            Consider(best, TargetCopy, t_, p - 1, p, literal); // a run
        }
        if (p + kWindow <= t_.size()) {
            const std::uint8_t* window = t_.data() + p;
            std::size_t q = sourceTable_.Get(window);
            if (q != SIZE_MAX) {
                Consider(best, SourceCopy, s_, q, p, literal);
            }
            q = targetTable_.Get(window);
            if (q != SIZE_MAX) {
                Consider(best, TargetCopy, t_, q, p, literal);
            }
        }
        return best;
    }

    void EmitLiteral(std::size_t from, std::size_t to) {
        if (to > from) {
            AppendNumber(out_, (static_cast<std::uint64_t>(to - from - 1) << 2) | TargetRead);
            out_.insert(out_.end(), t_.begin() + static_cast<std::ptrdiff_t>(from),
                        t_.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }

    void Emit(const Match& m) {
        AppendNumber(out_, (static_cast<std::uint64_t>(m.length - 1) << 2) | m.kind);
        if (m.kind == SourceRead) {
            return;
        }
        std::size_t& rel = m.kind == SourceCopy ? sourceRel_ : targetRel_;
        std::uint64_t delta = m.from >= rel ? (m.from - rel) << 1 : ((rel - m.from) << 1) | 1;
        AppendNumber(out_, delta);
        rel = m.from + m.length;
        if (m.kind == SourceCopy) {
            lastSourceEnd_ = m.start + m.length;
        }
    }

    const Bytes& s_;
    const Bytes& t_;
    Bytes& out_;
    WindowTable sourceTable_;
    WindowTable targetTable_;
    std::size_t indexed_ = 0;
    std::size_t sourceRel_ = 0;
    std::size_t targetRel_ = 0;
    std::size_t lastSourceEnd_ = 0;
};

} // namespace

void AppendNumber(Bytes& out, std::uint64_t value) {
    for (;;) {
        std::uint8_t x = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --value;
    }
}

std::size_t NumberSize(std::uint64_t value) {
    std::size_t n = 1;
    while ((value >>= 7) != 0) {
        --value;
        ++n;
    }
    return n;
}

void AppendDeltaActions(const Bytes& source, const Bytes& target, Bytes& out) {
    DeltaEncoder(source, target, out).Run();
}

} // namespace skyreef::bps
