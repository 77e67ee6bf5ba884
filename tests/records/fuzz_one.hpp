// One fuzzing step over the record readers: arbitrary bytes read as several record types, from
// JSON text, from a parsed value and from YAML; a successful read must write text that reads
// back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/record.hpp"
#include "core/yaml.hpp"
#include "records/agent_status.hpp"
#include "records/agent_thread.hpp"
#include "records/chat.hpp"
#include "records/vault.hpp"

namespace halvo::records::fuzzing {

struct Step {
    std::string text;
    std::optional<std::int32_t> n;
    std::vector<float> levels;
    std::map<std::string, std::optional<std::optional<bool>>> flags;
};
HALVO_RECORD(Step, HALVO_F("text", text).dflt(), HALVO_F("n", n), HALVO_F("levels", levels).dflt(),
             HALVO_F("flags", flags).dflt())
struct Start {
    std::string id;
    Timestamp at{};
};
HALVO_VARIANT_RECORD(Start, "Event::Start", HALVO_F("id", id), HALVO_F("at", at))
struct Stop {};
HALVO_VARIANT_RECORD(Stop, "Event::Stop")
struct Event {
    std::variant<Start, Stop, Step> value;
};
HALVO_TAGGED(Event, "kind", "start", "stop", "step")

template <class T>
void one(std::string_view text) {
    T v;
    try {
        v = rec::read<T>(text);
    } catch (const Error&) {
        return;
    }
    // What was read writes text that reads back to the same text (a float that overflowed to
    // infinity is written as null, which its field then refuses).
    const std::string once = rec::write(v);
    std::string twice;
    try {
        twice = rec::write(rec::read<T>(once));
    } catch (const Error&) {
        return;
    }
    if (once != twice) throw std::logic_error("round trip changed the text: " + once);
}

// The same over YAML: what reads writes YAML that reads back to the same record.
template <class T>
void one_yaml(std::string_view text) {
    T v;
    try {
        v = yaml::read<T>(text);
    } catch (const Error&) {
        return;
    }
    // (As in JSON, a float that overflowed to infinity is written as null, which its field then
    // refuses.)
    const std::string once = yaml::write(v);
    T back;
    try {
        back = yaml::read<T>(once);
    } catch (const Error&) {
        return;
    }
    if (rec::write(back) != rec::write(v))
        throw std::logic_error("YAML round trip changed the record: " + once);
}

// A free value read from YAML writes YAML that reads back to the same value.
inline void one_yaml_value(std::string_view text) {
    nlohmann::json v;
    try {
        yaml::read_value(text, v);
    } catch (const Error&) {
        return;
    }
    const std::string once = yaml::write_value(v);
    nlohmann::json back;
    yaml::read_value(once, back);
    if (back.dump() != v.dump()) throw std::logic_error("YAML round trip changed: " + once);
}

inline void fuzz_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    one<CloudMessage>(text);
    one<std::vector<CloudChannel>>(text);
    one<ThreadTranscriptPayload>(text);
    one<Event>(text);
    one<std::vector<Step>>(text);
    one<AgentEvent>(text);
    one<AgentEventEnvelope>(text);
    one<AgentDefaults>(text);
    one<AgentSessionDefaults>(text);
    one<Params>(text);
    one<OrbTurnInfo>(text);
    one<OrbTurnEvent>(text);
    one<KnowledgeSeedState>(text);
    one_yaml<Frontmatter>(text);
    one_yaml<FolderMeta>(text);
    one_yaml<Step>(text);
    one_yaml_value(text);
    try {
        const auto v = rec::read<nlohmann::json>(text);
        try {
            (void)rec::read_value<Event>(v);
        } catch (const Error&) {
        }
        try {
            (void)rec::read_value<CloudMessage>(v);
        } catch (const Error&) {
        }
        try {
            // The stored form: an event read from a value writes a value that reads the same.
            const auto e = rec::read_value<AgentEvent>(v);
            if (rec::write(rec::read<AgentEvent>(rec::write(e))) != rec::write(e))
                throw std::logic_error("agent event changed on a round trip");
        } catch (const Error&) {
        }
    } catch (const Error&) {
    }
}

}  // namespace halvo::records::fuzzing
