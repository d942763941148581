// The site sampler's way from the window in front to a site, over a mix of
// windows as a working day shows them: browsers (Chromium family, Firefox),
// private windows, other applications, long and non-ASCII titles.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "sites/site_sample.hpp"
#include "sites/title_domain.hpp"

namespace {

using namespace quorvel;

std::vector<sites::WindowInFront> windows() {
  std::vector<sites::WindowInFront> w = {
      {"Google-chrome", "Pull requests \u00b7 acme/quorvel \u00b7 GitHub - Google Chrome"},
      {"Google-chrome", "github.com/acme/quorvel/pulls - Google Chrome"},
      {"Google-chrome", "Inbox (12) - ann@example.com - Gmail - Google Chrome"},
      {"Google-chrome", "New Tab - Google Chrome"},
      {"Google-chrome", "New Incognito Tab - Google Chrome (Incognito)"},
      {"Chromium", "www.example.org | News - Chromium"},
      {"Chromium", "localhost:3000 - Chromium"},
      {"Chromium", "Stack Overflow - Where Developers Learn, Share, & Build Careers - Chromium"},
      {"Chromium", "\u041f\u043e\u0447\u0442\u0430 \u00b7 mail.\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444 - Chromium"},
      {"chromium-browser", "\u6771\u4eac\u306e\u5929\u6c17 - tenki.jp - Chromium"},
      {"Brave", "docs.python.org/3/library/asyncio.html - Brave"},
      {"Microsoft Edge", "Quarterly report.xlsx - Excel - Microsoft\u200b Edge"},
      {"Microsoft Edge", "[InPrivate] Bing - Microsoft Edge"},
      {"Vivaldi", "jira.acme.example/browse/QV-1234 | Vivaldi"},
      {"firefox", "docs.alpha.test/guide \u2014 Mozilla Firefox"},
      {"firefox", "Rust Programming Language \u2014 Mozilla Firefox"},
      {"firefox", "en.wikipedia.org/wiki/Time_tracking \u2014 Mozilla Firefox"},
      {"firefox", "example.com \u2014 Mozilla Firefox Private Browsing"},
      {"firefox", "Meeting notes \u2013 Google Docs \u2014 Mozilla Firefox"},
      {"firefox", "xn--bcher-kva.example \u2013 B\u00fccher online \u2014 Mozilla Firefox"},
      {"firefox", "B\u00dcCHER.example \u2013 Startseite \u2014 Mozilla Firefox"},
      {"firefox", "My Online Banking \u2013 bank.example.com \u2014 Mozilla Firefox"},
      {"Firefox-esr", "readme.md - notes.example.net \u2014 Mozilla Firefox"},
      {"code", "main.cpp - quorvel - Visual Studio Code"},
      {"Gnome-terminal", "htop"},
      {"Slack", "general | acme.slack.com - Slack"},
      {"KeePassXC", "Passwords.kdbx - KeePassXC"},
      {"libreoffice-writer", "Quarterly report.odt - LibreOffice Writer"},
      {"thunderbird", "Inbox - ann@example.com - Mozilla Thunderbird"},
      {"Evince", "invoice-2026-11.pdf"},
  };
  std::string long_title;
  while (long_title.size() < 900) long_title += "Release notes for the autumn update, every change listed ";
  w.push_back({"Google-chrome", long_title + "- releases.example.com - Google Chrome"});
  w.push_back({"firefox", long_title + long_title + "\u2014 Mozilla Firefox"});
  return w;
}

sites::SiteRules policy() {
  return {"APPS_AND_SITES", true, "DOMAIN", {"KeePassXC", "1Password", "title:*online banking*"}};
}

// As the sampler runs it: the window read twice, a private list to apply.
void BM_TitleToSite(benchmark::State& state) {
  const std::vector<sites::WindowInFront> mix = windows();
  const sites::SiteRules rules = policy();
  std::size_t sites_found = 0;
  for (auto _ : state) {
    for (const sites::WindowInFront& w : mix) {
      const auto sample = sites::sample_site(w, rules, [&] { return w; });
      sites_found += sample.has_value();
      benchmark::DoNotOptimize(sample);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mix.size()));
  state.counters["sites_per_pass"] = static_cast<double>(sites_found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TitleToSite);

// The title scan alone, over the browsers' titles.
void BM_DomainFromTitle(benchmark::State& state) {
  const std::vector<sites::WindowInFront> mix = windows();
  for (auto _ : state) {
    for (const sites::WindowInFront& w : mix) benchmark::DoNotOptimize(sites::domain_from_title(*w.title));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mix.size()));
}
BENCHMARK(BM_DomainFromTitle);

}  // namespace
