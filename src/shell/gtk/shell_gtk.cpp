// The Linux shell: one GTK window with a WebKitWebView showing the embedded
// page from quarn://app/.
//
// Automation (the end-to-end tests) exists only while QUARN_AUTOMATISIERUNG=1:
// then WebKitWebDriver may take over the view, the "test:" commands answer,
// and QUARN_TESTSEITEN (a folder served before the embedded files),
// QUARN_STARTSEITE (the first page) and QUARN_ZEIGEN_MS (the late-show time)
// are read. Without it none of these has any effect. QUARN_KONSOLE=1 copies
// the page's console to standard output.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "kern/json.hpp"
#include "shell/protokoll.hpp"
#include "shell/seiten.hpp"
#include "shell/shell.hpp"

namespace {

constexpr const char* ANWENDUNGS_ID = "de.zwirnhafen.quarn";
constexpr const char* SCHEMA = "quarn";
constexpr std::string_view URSPRUNG = "quarn://app/";
// The page may load only from its own origin; the bridge talks through a
// script message handler, which needs no source of its own.
constexpr const char* CSP =
    "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self'; script-src 'self'";
constexpr int BREITE = 1280, HOEHE = 820, MIN_BREITE = 760, MIN_HOEHE = 520;
constexpr GdkRGBA HINTERGRUND = {243 / 255.0, 237 / 255.0, 226 / 255.0, 1.0};
constexpr guint ZEIGEN_SPAETESTENS_MS = 5000;
constexpr int BLOCKIER_ARBEITER = 4;

[[noreturn]] void prozess_beenden(int code) {
    // Detached scan and duplicate threads may still run: static destructors
    // would pull the state away under them.
    std::fflush(nullptr);
    _exit(code);
}

bool umgebung_an(const char* name) {
    const char* w = std::getenv(name);
    return w && std::strcmp(w, "1") == 0;
}

// A fixed set of worker threads for blocking tasks; they end with the process.
class Blockierpool {
  public:
    explicit Blockierpool(int n) {
        for (int i = 0; i < n; ++i) {
            try {
                std::thread([this] { laufen(); }).detach();
                ++arbeiter_;
            } catch (...) {
            }
        }
    }
    void hinzu(std::function<void()> f) {
        if (arbeiter_ == 0) {
            // No worker could be started: a thread of its own, or inline.
            try {
                std::thread([f = std::move(f)] { ausfuehren(f); }).detach();
            } catch (...) {
            }
            return;
        }
        {
            std::lock_guard<std::mutex> l(m_);
            q_.push_back(std::move(f));
        }
        cv_.notify_one();
    }

  private:
    static void ausfuehren(const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
            // A task's failure must not end the process.
        }
    }
    void laufen() {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> l(m_);
                cv_.wait(l, [this] { return !q_.empty(); });
                f = std::move(q_.front());
                q_.pop_front();
            }
            ausfuehren(f);
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    int arbeiter_ = 0;
};

std::string datei_lesen(const std::string& pfad, bool& ok) {
    std::ifstream f(pfad, std::ios::binary);
    ok = static_cast<bool>(f);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Paths of a text/uri-list: local files only, in their order.
std::vector<std::string> uris_zu_pfaden(char** uris) {
    std::vector<std::string> pfade;
    for (char** u = uris; u && *u; ++u) {
        gchar* host = nullptr;
        gchar* p = g_filename_from_uri(*u, &host, nullptr);
        bool lokal = !host || !*host || std::strcmp(host, "localhost") == 0;
        if (p && lokal) pfade.emplace_back(p);
        g_free(p);
        g_free(host);
    }
    return pfade;
}

class GtkShell final : public Shell {
  public:
    explicit GtkShell(ShellStart start)
        : start_(std::move(start)), ausgang_([this] { wecken(); }), pool_(BLOCKIER_ARBEITER),
          automatisierung_(umgebung_an("QUARN_AUTOMATISIERUNG")) {}

    int ausfuehren();

    void ereignis_senden(std::string_view name, std::string json_wert) override {
        ausgang_.ereignis(name, json_wert);
    }
    void blockierend(std::function<void()> arbeit) override { pool_.hinzu(std::move(arbeit)); }
    std::uintptr_t fensterhandle() override { return handle_.load(std::memory_order_relaxed); }
    void fenster_zeigen() override {
        g_main_context_invoke(
            nullptr,
            +[](gpointer p) -> gboolean {
                static_cast<GtkShell*>(p)->zeigen_jetzt();
                return G_SOURCE_REMOVE;
            },
            this);
    }

  private:
    // ---- outgoing FIFO --------------------------------------------------
    void wecken() {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer p) -> gboolean {
                static_cast<GtkShell*>(p)->ausliefern();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
    void ausliefern() {
        std::string stapel = ausgang_.alles_nehmen();
        if (stapel.empty() || !ansicht_) return;
        std::string skript;
        skript.reserve(stapel.size() + 64);
        skript += "window.__QUARN_EMPFANG__&&window.__QUARN_EMPFANG__(";
        skript += stapel;
        skript += ");";
        webkit_web_view_evaluate_javascript(ansicht_, skript.data(), static_cast<gssize>(skript.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // ---- window ---------------------------------------------------------
    void zeigen_jetzt() {
        if (!fenster_) return;
        gezeigt_ = true;
        gtk_window_present(GTK_WINDOW(fenster_));
    }

    bool fenster_bauen();
    WebKitWebContext* kontext_bauen();
    void ansicht_bauen(WebKitWebContext* ctx);

    // ---- page -> native -------------------------------------------------
    static void nachricht(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p);
    bool eigener_befehl(std::string_view name, std::string_view args, std::unique_ptr<Antworter>& a);
    bool testbefehl(std::string_view name, std::string_view args, std::unique_ptr<Antworter>& a);
    void ordner_waehlen(std::unique_ptr<Antworter> a);

    // ---- page files -----------------------------------------------------
    static void seite_anfragen(WebKitURISchemeRequest* r, gpointer p);
    static gboolean entscheiden(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                gpointer p);

    // ---- drops ----------------------------------------------------------
    void ablage(const std::vector<std::string>& pfade);
    void ziehen_verbinden();

    ShellStart start_;
    Ausgang ausgang_;
    Blockierpool pool_;
    bool automatisierung_;
    bool gezeigt_ = false;
    bool neu_geladen_ = false;
    GtkWidget* fenster_ = nullptr;
    WebKitWebView* ansicht_ = nullptr;
    std::string bruecke_;
    std::string testseiten_; // automation only: a folder served before the embedded files
    std::string startseite_ = "index.html";
    std::atomic<std::uintptr_t> handle_{0};
    bool waehler_offen_ = false;
    guint zeigen_ms_ = ZEIGEN_SPAETESTENS_MS;
    bool ablage_angefragt_ = false;
};

// ---- page files ---------------------------------------------------------

void antwort_senden(WebKitURISchemeRequest* r, int status, const char* grund, std::string inhalt,
                    std::string_view mime) {
    auto* puffer = new std::string(std::move(inhalt));
    GBytes* b = g_bytes_new_with_free_func(
        puffer->data(), puffer->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, puffer);
    GInputStream* strom = g_memory_input_stream_new_from_bytes(b);
    WebKitURISchemeResponse* antwort =
        webkit_uri_scheme_response_new(strom, static_cast<gint64>(g_bytes_get_size(b)));
    webkit_uri_scheme_response_set_status(antwort, status, grund);
    std::string typ(mime);
    // The header set replaces what set_content_type wrote: the type goes in
    // with the other headers.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", typ.c_str());
    soup_message_headers_append(h, "Content-Security-Policy", CSP);
    soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(h, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(antwort, h);
    webkit_uri_scheme_response_set_content_type(antwort, typ.c_str());
    webkit_uri_scheme_request_finish_with_response(r, antwort);
    g_object_unref(antwort);
    g_object_unref(strom);
    g_bytes_unref(b);
}

void GtkShell::seite_anfragen(WebKitURISchemeRequest* r, gpointer p) {
    auto* self = static_cast<GtkShell*>(p);
    const char* uri = webkit_uri_scheme_request_get_uri(r);
    if (!uri || std::string_view(uri).substr(0, URSPRUNG.size()) != URSPRUNG) {
        antwort_senden(r, 404, "Not Found", "", "text/plain; charset=utf-8");
        return;
    }
    auto rel = seitenpfad_normalisieren(std::string_view(uri).substr(URSPRUNG.size() - 1));
    if (!rel) {
        antwort_senden(r, 404, "Not Found", "", "text/plain; charset=utf-8");
        return;
    }
    if (!self->testseiten_.empty()) {
        bool ok = false;
        std::string inhalt = datei_lesen(self->testseiten_ + "/" + *rel, ok);
        if (ok) {
            antwort_senden(r, 200, "OK", std::move(inhalt), mime_typ(*rel));
            return;
        }
    }
    const SeitenDatei* d = seite_finden(*rel);
    if (!d) {
        antwort_senden(r, 404, "Not Found", "", "text/plain; charset=utf-8");
        return;
    }
    auto inhalt = seite_entpacken(*d);
    if (!inhalt) {
        antwort_senden(r, 500, "Internal Server Error", "", "text/plain; charset=utf-8");
        return;
    }
    antwort_senden(r, 200, "OK", std::move(*inhalt), mime_typ(*rel));
}

bool eigene_adresse(const char* uri) {
    return uri && std::string_view(uri).substr(0, URSPRUNG.size()) == URSPRUNG;
}

gboolean GtkShell::entscheiden(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                               gpointer) {
    switch (t) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
        WebKitURIRequest* anfrage = webkit_navigation_action_get_request(action);
        if (eigene_adresse(webkit_uri_request_get_uri(anfrage)))
            webkit_policy_decision_use(d);
        else
            webkit_policy_decision_ignore(d);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(d);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // What the view cannot show would become a download: the program
        // writes no files of the page's choosing.
        if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(d))) {
            webkit_policy_decision_ignore(d);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- page -> native -----------------------------------------------------

void GtkShell::nachricht(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p) {
    auto* self = static_cast<GtkShell*>(p);
    // Only the app's own page may command: the handler is visible to every
    // document the view shows, and navigation elsewhere is refused anyway.
    if (!self->ansicht_ || !eigene_adresse(webkit_web_view_get_uri(self->ansicht_))) return;
    JSCValue* wert = webkit_javascript_result_get_js_value(r);
    if (!jsc_value_is_string(wert)) return;
    gchar* text = jsc_value_to_string(wert);
    std::string nachricht(text ? text : "");
    g_free(text);
    nachricht_annehmen(self->ausgang_, nachricht,
                       [self](std::string_view name, std::string_view args, std::unique_ptr<Antworter> a) {
                           if (name.substr(0, 6) == "shell:") return self->eigener_befehl(name, args, a);
                           if (name.substr(0, 5) == "test:")
                               return self->automatisierung_ && self->testbefehl(name, args, a);
                           return self->start_.befehle &&
                                  self->start_.befehle(*self, name, args, std::move(a));
                       });
}

bool GtkShell::eigener_befehl(std::string_view name, std::string_view, std::unique_ptr<Antworter>& a) {
    if (name == "shell:fenster_zeigen") {
        zeigen_jetzt();
        a->erfolg("null");
        return true;
    }
    if (name == "shell:ordner_waehlen") {
        ordner_waehlen(std::move(a));
        return true;
    }
    return false;
}

void GtkShell::ordner_waehlen(std::unique_ptr<Antworter> a) {
    if (waehler_offen_) {
        a->fehler("ordnerwahl_offen");
        return;
    }
    GtkFileChooserNative* w = gtk_file_chooser_native_new(
        "Quarn – Ordner", GTK_WINDOW(fenster_), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(w), FALSE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(w), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(w), TRUE);
    // Start at home: the toolkit's default, the recent files, lists no folders.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), g_get_home_dir());
    waehler_offen_ = true;
    struct Warten {
        GtkShell* self;
        std::unique_ptr<Antworter> a;
    };
    auto* warten = new Warten{this, std::move(a)};
    g_signal_connect(w, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint antwort, gpointer p) {
                         auto* warten = static_cast<Warten*>(p);
                         warten->self->waehler_offen_ = false;
                         std::string wert = "null";
                         if (antwort == GTK_RESPONSE_ACCEPT) {
                             gchar* pfad = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             if (pfad) wert = json_text(pfad);
                             g_free(pfad);
                         }
                         warten->a->erfolg(wert);
                         delete warten;
                         g_object_unref(d);
                     }),
                     warten);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(w));
}

// Commands that exist only while the program is driven by the end-to-end
// tests: they measure the bridge and reach into what a test cannot click.
bool GtkShell::testbefehl(std::string_view name, std::string_view args, std::unique_ptr<Antworter>& a) {
    auto j = nlohmann::json::parse(args, nullptr, false);
    if (j.is_discarded()) j = nlohmann::json::object();
    if (name == "test:echo") {
        a->erfolg(std::string(args));
        return true;
    }
    if (name == "test:kaputt") {
        // An answer that is no JSON, as a faulty command body might give.
        a->erfolg("{kaputt");
        return true;
    }
    if (name == "test:gross") {
        // A JSON text of `bytes` characters, made on the blocking pool so the
        // answer travels through the FIFO from another thread.
        uint64_t n = j.value("bytes", uint64_t{0});
        std::shared_ptr<Antworter> geteilt(std::move(a));
        blockierend([geteilt, n] {
            std::string s;
            s.reserve(n + 2);
            s.push_back('"');
            for (uint64_t i = 0; i < n; ++i)
                s.push_back(static_cast<char>('a' + i % 26));
            s.push_back('"');
            geteilt->erfolg(std::move(s));
        });
        return true;
    }
    if (name == "test:ereignisse") {
        // `anzahl` events from a thread of the pool, numbered, then the answer.
        std::string ename = j.value("name", std::string("test"));
        uint64_t anzahl = j.value("anzahl", uint64_t{1});
        std::shared_ptr<Antworter> geteilt(std::move(a));
        blockierend([this, geteilt, ename, anzahl] {
            for (uint64_t i = 0; i < anzahl; ++i)
                ereignis_senden(ename, "{\"i\":" + std::to_string(i) + "}");
            geteilt->erfolg(std::to_string(anzahl));
        });
        return true;
    }
    if (name == "test:ablage") {
        // The same path a GTK drop takes from its text/uri-list onwards.
        std::string liste = j.value("uriliste", std::string());
        gchar** uris = g_uri_list_extract_uris(liste.c_str());
        ablage(uris_zu_pfaden(uris));
        g_strfreev(uris);
        a->erfolg("null");
        return true;
    }
    if (name == "test:fenster") {
        int b = 0, h = 0, x = 0, y = 0;
        gtk_window_get_size(GTK_WINDOW(fenster_), &b, &h);
        gtk_window_get_position(GTK_WINDOW(fenster_), &x, &y);
        GdkRectangle bild{0, 0, 0, 0};
        GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
        if (!m) m = gdk_display_get_monitor(gdk_display_get_default(), 0);
        if (m) gdk_monitor_get_geometry(m, &bild);
        JsonText t;
        t.objekt_auf()
            .schluessel("sichtbar")
            .wahrheit(gtk_widget_get_mapped(fenster_))
            .schluessel("titel")
            .text(gtk_window_get_title(GTK_WINDOW(fenster_)) ? gtk_window_get_title(GTK_WINDOW(fenster_))
                                                             : "")
            .schluessel("breite")
            .zahl(b)
            .schluessel("hoehe")
            .zahl(h)
            .schluessel("x")
            .zahl(x)
            .schluessel("y")
            .zahl(y)
            .schluessel("bildschirm_breite")
            .zahl(bild.width)
            .schluessel("bildschirm_hoehe")
            .zahl(bild.height)
            .schluessel("pid")
            .zahl(static_cast<int64_t>(getpid()))
            .schluessel("handle")
            .zahl(static_cast<uint64_t>(fensterhandle()))
            .objekt_zu();
        a->erfolg(t.nehmen());
        return true;
    }
    if (name == "test:groesse_setzen") {
        gtk_window_resize(GTK_WINDOW(fenster_), j.value("breite", 1), j.value("hoehe", 1));
        a->erfolg("null");
        return true;
    }
    return false;
}

// ---- drops --------------------------------------------------------------

void GtkShell::ablage(const std::vector<std::string>& pfade) {
    if (pfade.empty()) return;
    JsonText t;
    t.objekt_auf().schluessel("paths").liste_auf();
    for (auto& p : pfade)
        t.text(p);
    t.liste_zu().objekt_zu();
    ereignis_senden(ABLAGE_EREIGNIS, t.nehmen());
}

bool zieht_uris(GdkDragContext* ctx) {
    GdkAtom uri_liste = gdk_atom_intern_static_string("text/uri-list");
    for (GList* l = gdk_drag_context_list_targets(ctx); l; l = l->next)
        if (GDK_POINTER_TO_ATOM(l->data) == uri_liste) return true;
    return false;
}

// WebKitGTK hands dropped files to the page without their paths, so a drag
// that carries a uri list is taken here, before the view's own handling.
void GtkShell::ziehen_verbinden() {
    GtkWidget* w = GTK_WIDGET(ansicht_);
    g_signal_connect(w, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint zeit) -> gboolean {
                         if (!zieht_uris(ctx)) return FALSE;
                         gdk_drag_status(ctx, GDK_ACTION_COPY, zeit);
                         g_signal_stop_emission_by_name(w, "drag-motion");
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(w, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, guint) {
                         if (zieht_uris(ctx)) g_signal_stop_emission_by_name(w, "drag-leave");
                     }),
                     nullptr);
    g_signal_connect(
        w, "drag-drop",
        G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, guint zeit, gpointer p) -> gboolean {
            if (!zieht_uris(ctx)) return FALSE;
            static_cast<GtkShell*>(p)->ablage_angefragt_ = true;
            gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), zeit);
            g_signal_stop_emission_by_name(w, "drag-drop");
            return TRUE;
        }),
        this);
    g_signal_connect(w, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* daten,
                                    guint, guint zeit, gpointer p) {
                         auto* self = static_cast<GtkShell*>(p);
                         if (!self->ablage_angefragt_) return;
                         self->ablage_angefragt_ = false;
                         gchar** uris = gtk_selection_data_get_uris(daten);
                         auto pfade = uris_zu_pfaden(uris);
                         g_strfreev(uris);
                         gtk_drag_finish(ctx, !pfade.empty(), FALSE, zeit);
                         g_signal_stop_emission_by_name(w, "drag-data-received");
                         self->ablage(pfade);
                     }),
                     this);
}

// ---- set-up -------------------------------------------------------------

WebKitWebContext* GtkShell::kontext_bauen() {
    // Local storage and caches live in the application's own folders, so the
    // page's remembered options outlive the run.
    gchar* daten = g_build_filename(g_get_user_data_dir(), ANWENDUNGS_ID, nullptr);
    gchar* zwischen = g_build_filename(g_get_user_cache_dir(), ANWENDUNGS_ID, nullptr);
    WebKitWebsiteDataManager* dm = webkit_website_data_manager_new("base-data-directory", daten,
                                                                   "base-cache-directory", zwischen, nullptr);
    g_free(daten);
    g_free(zwischen);
    WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
    g_object_unref(dm);
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(sm, SCHEMA);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, SCHEMA);
    webkit_web_context_register_uri_scheme(ctx, SCHEMA, &GtkShell::seite_anfragen, this, nullptr);

    if (automatisierung_) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer p) {
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, "Quarn");
                             webkit_application_info_set_version(info, 1, 0, 1);
                             webkit_automation_session_set_application_info(s, info);
                             webkit_application_info_unref(info);
                             g_signal_connect(
                                 s, "create-web-view",
                                 G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) -> WebKitWebView* {
                                     return static_cast<GtkShell*>(p)->ansicht_;
                                 }),
                                 p);
                         }),
                         this);
    }
    return ctx;
}

void GtkShell::ansicht_bauen(WebKitWebContext* ctx) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    WebKitUserScript* skript =
        webkit_user_script_new(bruecke_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, skript);
    webkit_user_script_unref(skript);
    g_signal_connect(ucm, "script-message-received::quarn", G_CALLBACK(&GtkShell::nachricht), this);
    webkit_user_content_manager_register_script_message_handler(ucm, "quarn");

    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(s, automatisierung_);
    webkit_settings_set_javascript_can_access_clipboard(s, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, umgebung_an("QUARN_KONSOLE"));

    ansicht_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager",
                                            ucm, "settings", s, "is-controlled-by-automation",
                                            automatisierung_ ? TRUE : FALSE,
                                            "default-content-security-policy", CSP, nullptr));
    g_object_unref(ucm);
    g_object_unref(s);
    webkit_web_view_set_background_color(ansicht_, &HINTERGRUND);

    g_signal_connect(ansicht_, "decide-policy", G_CALLBACK(&GtkShell::entscheiden), this);
    g_signal_connect(
        ansicht_, "create",
        G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
        nullptr);
    // The page has a context menu of its own; WebKit's (reload, back,
    // inspect) has no place in the program.
    g_signal_connect(
        ansicht_, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer p) -> gboolean { return !static_cast<GtkShell*>(p)->automatisierung_; }),
        this);
    g_signal_connect(ansicht_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                         gtk_widget_destroy(static_cast<GtkShell*>(p)->fenster_);
                     }),
                     this);
    // A crashed page would leave a hidden window forever: show it, and bring
    // the page back once.
    g_signal_connect(ansicht_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason grund, gpointer p) {
                         auto* self = static_cast<GtkShell*>(p);
                         self->zeigen_jetzt();
                         if (grund != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !self->neu_geladen_) {
                             self->neu_geladen_ = true;
                             webkit_web_view_reload(v);
                         }
                     }),
                     this);
    ziehen_verbinden();
}

bool GtkShell::fenster_bauen() {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window.quarn { background-color: rgb(243,237,226); }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    fenster_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(fenster_, "main");
    gtk_style_context_add_class(gtk_widget_get_style_context(fenster_), "quarn");
    gtk_window_set_title(GTK_WINDOW(fenster_), "Quarn");
    gtk_window_set_role(GTK_WINDOW(fenster_), "main");
    gtk_window_set_default_size(GTK_WINDOW(fenster_), BREITE, HOEHE);
    GdkGeometry g{};
    g.min_width = MIN_BREITE;
    g.min_height = MIN_HOEHE;
    gtk_window_set_geometry_hints(GTK_WINDOW(fenster_), nullptr, &g, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(fenster_), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(fenster_), TRUE);
    g_signal_connect(fenster_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { prozess_beenden(0); }),
                     nullptr);

    WebKitWebContext* ctx = kontext_bauen();
    ansicht_bauen(ctx);
    g_object_unref(ctx);
    gtk_container_add(GTK_CONTAINER(fenster_), GTK_WIDGET(ansicht_));
    gtk_widget_show(GTK_WIDGET(ansicht_));

    // Realised but not mapped: the native handle exists for the setup hook
    // while the window stays hidden until the page asks for it.
    gtk_widget_realize(fenster_);
#ifdef GDK_WINDOWING_X11
    GdkWindow* gw = gtk_widget_get_window(fenster_);
    if (gw && GDK_IS_X11_WINDOW(gw)) handle_.store(static_cast<std::uintptr_t>(gdk_x11_window_get_xid(gw)));
#endif
    return true;
}

int GtkShell::ausfuehren() {
    const SeitenDatei* b = seite_finden("bruecke.js");
    auto text = b ? seite_entpacken(*b) : std::nullopt;
    if (!text) {
        std::fprintf(stderr, "Quarn startet nicht: die eingebettete Brücke fehlt\n");
        return START_FEHLGESCHLAGEN;
    }
    bruecke_ = std::move(*text);
    if (automatisierung_) {
        if (const char* t = std::getenv("QUARN_TESTSEITEN"); t && *t) testseiten_ = t;
        if (const char* s = std::getenv("QUARN_STARTSEITE"); s && *s) startseite_ = s;
        // Lets a test tell the crash path from the late-show path.
        if (const char* z = std::getenv("QUARN_ZEIGEN_MS"); z && *z)
            zeigen_ms_ = static_cast<guint>(std::strtoul(z, nullptr, 10));
    }

    fenster_bauen();
    if (start_.einrichten) start_.einrichten(*this);

    g_timeout_add(
        zeigen_ms_,
        +[](gpointer p) -> gboolean {
            auto* self = static_cast<GtkShell*>(p);
            if (!self->gezeigt_) self->zeigen_jetzt();
            return G_SOURCE_REMOVE;
        },
        this);

    std::string adresse = std::string(URSPRUNG) + startseite_;
    webkit_web_view_load_uri(ansicht_, adresse.c_str());
    gtk_main();
    prozess_beenden(0);
}

} // namespace

int shell_ausfuehren(ShellStart start) {
    int argc = static_cast<int>(start.argumente.size());
    std::vector<char*> argv;
    for (auto& a : start.argumente)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char** av = argv.data();
    if (!gtk_init_check(&argc, &av)) {
        const char* anzeige = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr,
                     "Quarn startet nicht: GTK kann keine Anzeige öffnen (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                     anzeige ? anzeige : "", wayland ? wayland : "");
        return START_FEHLGESCHLAGEN;
    }
    // The shell lives until the process ends; it is never destroyed.
    auto* shell = new GtkShell(std::move(start));
    return shell->ausfuehren();
}
