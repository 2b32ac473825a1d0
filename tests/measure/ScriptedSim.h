#pragma once
// lv5sim answering from a script of known readings on a link in a temporary
// folder, with LVM5_COM1 pointing at the link, and a descriptor of the test's
// own on the line to see the instrument's answers arrive.
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "Lv5Sim.h"
#include "Pty.h"
#include "TestEnv.h"

namespace measure_test {

using Raw = std::array<long, 4>;

// Distinct readings; lv5sim answers request n with line n % 7.
inline const std::vector<Raw> kScript = {
    {123456, -1234, 1234, 0}, {1, 2, 3, 4}, {-999999, 999999, 500, -500}, {10, 20, 30, 40},
    {4321, -4321, 77, -77},   {5, 6, 7, 8}, {250000, -250000, 12, -12},
};

// The second query of press k reads the answer to request 2k.
inline Raw ScriptPoint(int k) {
    return kScript[static_cast<std::size_t>(2 * k) % kScript.size()];
}

// What a stored value must be: the raw reading times the float 0.01.
inline float Scaled(long raw) {
    return static_cast<float>(raw) * 0.01f;
}

class ScriptedSim {
  public:
    ScriptedSim() : m_com1("LVM5_COM1", m_dir.File("com1")) {
        std::ofstream script(m_dir.File("script"));
        for (const Raw& r : kScript)
            script << r[0] << ' ' << r[1] << ' ' << r[2] << ' ' << r[3] << '\n';
    }
    ~ScriptedSim() { Unwatch(); }
    ScriptedSim(const ScriptedSim&) = delete;
    ScriptedSim& operator=(const ScriptedSim&) = delete;

    bool Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--script", m_dir.File("script"), "--link", Link()};
        args.insert(args.end(), extra.begin(), extra.end());
        return m_sim.Start(args) && Watch();
    }
    bool Restart() { return m_sim.Restart() && Watch(); }
    void Stop() { m_sim.Stop(); }

    // The operator's pace: the next press comes once the instrument's answer
    // to this press's second command is on the line, as it is at any human
    // speed (presses queued faster than that read that answer instead).
    bool Pace() const { return lvm5::test::WaitQueued(m_watch, 31, 5000); }

    std::string Link() const { return m_dir.File("com1"); }
    const lvm5::test::TempDir& Dir() const { return m_dir; }

  private:
    // Opened before the program takes the port, which then keeps others out.
    bool Watch() {
        Unwatch();
        m_watch = lvm5::test::OpenRawTty(Link());
        return m_watch >= 0;
    }
    void Unwatch() {
        if (m_watch >= 0)
            ::close(m_watch);
        m_watch = -1;
    }

    lvm5::test::TempDir m_dir;
    lvm5::test::ScopedEnv m_com1;
    lvm5::test::Lv5Sim m_sim;
    int m_watch = -1;
};

}  // namespace measure_test
