#pragma once
// A shell without a window for the application's tests: it records events
// and answers, and runs blocking work on threads of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "anwendung/anwendung.hpp"
#include "anwendung/zustand.hpp"
#include "shell/shell.hpp"

// Generous: a loaded machine under the thread sanitizer is slow, and a wait
// only ever ends early.
constexpr auto FRIST = std::chrono::seconds(60);

struct Ereignis {
    std::string name;
    nlohmann::json wert;
};

class AttrappenShell : public Shell {
  public:
    ~AttrappenShell() override { alle_abwarten(); }

    void ereignis_senden(std::string_view name, std::string json_wert) override {
        if (beim_senden) beim_senden(name, json_wert);
        std::lock_guard<std::mutex> g(m_);
        ereignisse_.push_back({std::string(name), nlohmann::json::parse(json_wert)});
        cv_.notify_all();
    }
    void blockierend(std::function<void()> arbeit) override {
        if (pool_verweigert) throw std::runtime_error("pool full");
        if (pool_verwirft) return; // drops the work unrun
        std::lock_guard<std::mutex> g(m_);
        if (pool_haelt)
            gehalten_.push_back(std::move(arbeit));
        else
            faeden_.emplace_back(std::move(arbeit));
    }
    std::uintptr_t fensterhandle() override {
        if (handle_wirft) throw std::runtime_error("no window");
        return handle;
    }
    void fenster_zeigen() override {}

    std::vector<Ereignis> ereignisse() {
        std::lock_guard<std::mutex> g(m_);
        return ereignisse_;
    }
    // The events `suche` of one art ("fortschritt", "fertig", ...).
    std::vector<nlohmann::json> suche(const std::string& art) {
        std::vector<nlohmann::json> z;
        for (auto& e : ereignisse())
            if (e.name == "suche" && e.wert.value("art", "") == art) z.push_back(e.wert);
        return z;
    }
    // The end events `suche` (everything but progress).
    std::vector<nlohmann::json> enden() {
        std::vector<nlohmann::json> z;
        for (auto& e : ereignisse())
            if (e.name == "suche" && e.wert.value("art", "") != "fortschritt") z.push_back(e.wert);
        return z;
    }
    // Waits until `bedingung` holds over the events; false at the deadline.
    bool warten(const std::function<bool(const std::vector<Ereignis>&)>& bedingung) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, FRIST, [&] { return bedingung(ereignisse_); });
    }
    bool warten_auf_ende(uint64_t nr) {
        return warten([nr](const std::vector<Ereignis>& es) {
            for (auto& e : es)
                if (e.name == "suche" && e.wert.value("art", "") != "fortschritt" &&
                    e.wert.value("nr", 0u) == nr)
                    return true;
            return false;
        });
    }
    // Starts the work the pool held back.
    void freigeben() {
        std::lock_guard<std::mutex> g(m_);
        pool_haelt = false;
        for (auto& arbeit : gehalten_)
            faeden_.emplace_back(std::move(arbeit));
        gehalten_.clear();
    }
    void alle_abwarten() {
        freigeben();
        std::vector<std::thread> t;
        {
            std::lock_guard<std::mutex> g(m_);
            t.swap(faeden_);
        }
        for (auto& f : t)
            f.join();
    }

    // May throw to play a failing shell.
    std::function<void(std::string_view, const std::string&)> beim_senden;
    std::uintptr_t handle = 0;
    bool handle_wirft = false;
    bool pool_verweigert = false;
    bool pool_verwirft = false;
    // Keeps the work until `freigeben`, so a test sees what was answered
    // before any blocking work ran.
    bool pool_haelt = false;

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Ereignis> ereignisse_;
    std::vector<std::thread> faeden_;
    std::vector<std::function<void()>> gehalten_;
};

// The answers one command gave.
struct Antworten {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<bool, std::string>> liste;

    bool warten(std::size_t n = 1) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, FRIST, [&] { return liste.size() >= n; });
    }
    std::size_t anzahl() {
        std::lock_guard<std::mutex> g(m);
        return liste.size();
    }
};

class AttrappenAntworter : public Antworter {
  public:
    explicit AttrappenAntworter(std::shared_ptr<Antworten> a) : a_(std::move(a)) {}
    void erfolg(std::string json_wert) override { hinzu(true, std::move(json_wert)); }
    void fehler(std::string text) override { hinzu(false, std::move(text)); }

  private:
    void hinzu(bool ok, std::string t) {
        std::lock_guard<std::mutex> g(a_->m);
        a_->liste.emplace_back(ok, std::move(t));
        a_->cv.notify_all();
    }
    std::shared_ptr<Antworten> a_;
};

struct Ausgang {
    bool bekannt = false;
    bool beantwortet = false;
    bool ok = false;
    std::string text;
};

// A state, a shell and a way to send commands; at the end it waits for every
// thread the program started, so nothing outlives the state it uses.
class AnwendungFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_TRUE(z.faeden.warten_bis_leer(FRIST)) << "a thread of the program did not end";
        shell.alle_abwarten();
    }

    // Sends one command and waits for its answer.
    Ausgang senden(std::string_view name, std::string_view args = "{}") {
        auto a = std::make_shared<Antworten>();
        Ausgang aus;
        aus.bekannt = befehl_verteilen(z, shell, name, args, std::make_unique<AttrappenAntworter>(a));
        if (!aus.bekannt) {
            aus.beantwortet = a->anzahl() > 0;
            return aus;
        }
        aus.beantwortet = a->warten();
        if (aus.beantwortet) {
            std::lock_guard<std::mutex> g(a->m);
            aus.ok = a->liste[0].first;
            aus.text = a->liste[0].second;
        }
        return aus;
    }

    AttrappenShell shell;
    Zustand z;
};
