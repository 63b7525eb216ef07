/*
 * Builds two fixed tables of spoken lines, each pairing an English and a German wording with the
 * language pack file name it belongs to. Both public functions pass their literal wordings through
 * one helper, which derives the file names from list position, and keep the result in a
 * function-local static. The tables are therefore built on the first call, and later calls return
 * the same object.
 */
#include "tools/databuild/CoDriverCalls.h"

namespace {

// The file number is the position in the list plus one, so the thirteenth comment, at index 12,
// becomes audio\comments\13.wav. The wordings are copied as bare pointers, so they must outlive
// the table; string literals do, even though the list holding them is a temporary.
std::vector<SPOKEN_TEXT> numbered(const char* folder, const std::vector<std::pair<const char*, const char*>>& texts) {
  std::vector<SPOKEN_TEXT> out;
  for (size_t i = 0; i < texts.size(); ++i)
    out.push_back({std::string("audio\\") + folder + "\\" + std::to_string(i + 1) + ".wav", texts[i].first,
                   texts[i].second});
  return out;
}

}  // namespace

const std::vector<SPOKEN_TEXT>& databuild_CommentTexts() {
  // Order is the numbering here: inserting or removing an entry renumbers every file after it, so
  // new remarks belong at the end. The trailing numbers are only notes that the code does not
  // read.
  static const std::vector<SPOKEN_TEXT> kComments = numbered(
      "comments", {
                      {"Great time!", "Tolle Zeit!"},                              // 1
                      {"Fantastic drive!", "Fantastisch gefahren!"},              // 2
                      {"Good time.", "Gute Zeit."},                                // 3
                      {"Nice stage.", "Schöne Prüfung."},                          // 4
                      {"Well driven.", "Gut gefahren."},                           // 5
                      {"Keep it up.", "Weiter so."},                               // 6
                      {"Not bad.", "Nicht schlecht."},                             // 7
                      {"We lost some time.", "Wir haben etwas Zeit verloren."},    // 8
                      {"That was all right.", "Das war in Ordnung."},              // 9
                      {"That was slow.", "Das war langsam."},                      // 10
                      {"We lost a lot of time.", "Wir haben viel Zeit verloren."}, // 11
                      {"Far too slow.", "Viel zu langsam."},                       // 12
                      {"Whoa, careful!", "Hoppla, vorsichtig!"},                   // 13
                      {"Phew, that was close.", "Puh, das war knapp."},            // 14
                      {"Easy, easy!", "Ruhig, ruhig!"},                            // 15
                      {"Back on the wheels. Go!", "Wieder auf den Rädern. Los!"},  // 16
                      {"Watch out!", "Pass auf!"},                                 // 17
                      {"Keep going!", "Weiter, weiter!"},                          // 18
                      {"Something is broken.", "Da ist etwas kaputt."},            // 19
                      {"Careful, we have damage.", "Vorsicht, wir haben Schaden."},// 20
                      {"The car is damaged.", "Das Auto ist beschädigt."},         // 21
                      {"Come on, let's go!", "Komm, los geht's!"},                 // 22
                      {"We have to get moving.", "Wir müssen weiter."},            // 23
                      {"Are we stuck?", "Stecken wir fest?"},                      // 24
                      {"Careful now.", "Jetzt vorsichtig."},                       // 25
                      {"Nice and smooth.", "Schön sauber."},                       // 26
                  });
  return kComments;
}

const std::vector<SPOKEN_TEXT>& databuild_CountdownTexts() {
  // Position and spoken word part ways after three: "Go!" is fourth and gets 4.wav, so "Four"
  // lands in 5.wav and "Five" in 6.wav.
  static const std::vector<SPOKEN_TEXT> kCountdown = numbered(
      "countdown", {{"One", "Eins"}, {"Two", "Zwei"}, {"Three", "Drei"}, {"Go!", "Los!"}, {"Four", "Vier"},
                    {"Five", "Fünf"}});
  return kCountdown;
}
