#pragma once

// A JACK client of the tests' own, for streams on a JACK server with its dummy driver, whose
// capture ports are silent: it plays a tone into the pipe's input ports and listens to its
// output ports. Its process callback runs on the JACK thread; the rest on the test's thread.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// 750 Hz is 64 samples at 48 kHz: any 256 consecutive samples hold four whole periods, so a
// block's RMS is exactly amplitude / √2 whatever its phase.
constexpr float TONE_AMPLITUDE = 0.5f;
constexpr double TONE_HZ = 750.0;
inline const double TONE_RMS = TONE_AMPLITUDE / std::sqrt(2.0);

// A tone on the output port, the peak of the last period on the input.
class ToneClient
{
public:
    bool open()
    {
        jack_status_t status;
        _client = jack_client_open("orlavo-tone", JackNoStartServer, &status);
        if (!_client)
            return false;
        _out = jack_port_register(_client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        _in = jack_port_register(_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        _rate = jack_get_sample_rate(_client);
        jack_set_process_callback(_client, &ToneClient::process, this);
        return _out && _in && jack_activate(_client) == 0;
    }
    ~ToneClient()
    {
        if (_client)
            jack_client_close(_client);
    }

    // Connects the tone to every input port of `client`, and its first output port (the left
    // channel: JACK would sum both) to our input; false when the client has no such ports.
    bool wire(const std::string &client)
    {
        int ins = 0;
        for (const std::string &p : ports(client, JackPortIsInput))
            ins += jack_connect(_client, jack_port_name(_out), p.c_str()) == 0;
        const std::vector<std::string> outs = ports(client, JackPortIsOutput);
        return ins > 0 && !outs.empty()
            && jack_connect(_client, outs.front().c_str(), jack_port_name(_in)) == 0;
    }

    std::vector<std::string> ports(const std::string &client, unsigned long flags)
    {
        std::vector<std::string> names;
        const std::string pattern = "^" + client + ":";
        const char **found
            = jack_get_ports(_client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
        for (const char **p = found; p && *p; ++p)
            names.emplace_back(*p);
        jack_free(found);
        return names;
    }

    float heard() const { return _heard.load(); }

    // The longest run of wholly silent periods heard since the last call to forget_gaps(),
    // counted once sound has come back after it; 0 while none has ended.
    int longest_gap() const { return _longest_gap.load(); }
    // Done by the JACK thread in its next period: wait for gaps_forgotten().
    void forget_gaps() { _forget.store(true); }
    bool gaps_forgotten() const { return !_forget.load(); }

private:
    static int process(jack_nframes_t frames, void *self)
    {
        auto *t = static_cast<ToneClient *>(self);
        auto *out = static_cast<float *>(jack_port_get_buffer(t->_out, frames));
        const auto *in = static_cast<const float *>(jack_port_get_buffer(t->_in, frames));
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = TONE_AMPLITUDE
                * static_cast<float>(
                         std::sin(2.0 * std::numbers::pi * TONE_HZ * t->_n++ / t->_rate));
            peak = std::max(peak, std::abs(in[i]));
        }
        t->_heard.store(peak);
        if (t->_forget.exchange(false)) {
            t->_gap = 0;
            t->_longest_gap.store(0);
        }
        if (peak == 0.0f) {
            ++t->_gap;
        } else {
            t->_longest_gap.store(std::max(t->_longest_gap.load(), t->_gap));
            t->_gap = 0;
        }
        return 0;
    }

    jack_client_t *_client = nullptr;
    jack_port_t *_out = nullptr;
    jack_port_t *_in = nullptr;
    double _rate = 48000.0;
    long long _n = 0;
    std::atomic<float> _heard {0.0f};
    int _gap = 0; // silent periods in a row, JACK thread only
    std::atomic<int> _longest_gap {0};
    std::atomic<bool> _forget {false};
};

// Levels compared with the tone's, which the float pipeline reproduces to well within 1 %.
inline bool near(double value, double want)
{
    return std::abs(value - want) < 0.01;
}
