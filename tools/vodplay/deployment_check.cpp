/*
 * Tries to create each class in the catalogue and works out from the results which recipes this
 * machine can build. TryCreate makes one trial object per class. RunDeploymentCheck keeps the
 * outcomes by class name, then goes through media kinds and modes, asks the engine which recipe
 * each one gets and reports the first need that is not met. The classes have to be tried first,
 * because the recipe verdicts and the choice between card and soft mode both read those outcomes.
 */
#include "deployment_check.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "engine/recipe_dispatch.h"
#include "graph/catalogue.h"
#include "api_names.h"
#include "graph/recipe_descriptor.h"
#include "host.h"
#include "vodengine.h"

namespace vodplay {

namespace {

// Whether the installation creates the class, asked for as the engine asks for it.
HRESULT TryCreate(const vod::NamedClass& named) {
  const std::string name = named.name;
  DWORD context = CLSCTX_INPROC_SERVER;
  // The interface is part of the test: a class that is registered but does not offer it fails here
  // as well.
  const IID* iid = &IID_IBaseFilter;
  if (name == "CLSID_FilterGraph") iid = &IID_IGraphBuilder;
  if (name == "CLSID_SystemClock") iid = &IID_IReferenceClock;
  if (name == "CardFilter") context = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
  vod::ComPtr<IUnknown> made;
  return CoCreateInstance(*named.clsid, nullptr, context, *iid, made.PutVoid());
}

}  // namespace

bool RunDeploymentCheck() {
  std::map<std::string, bool> creatable;
  std::printf("classes:\n");
  bool card = false;
  for (const vod::NamedClass& named : vod::CatalogueClasses()) {
    const HRESULT hr = TryCreate(named);
    // Exactly S_OK is required, so any other success code also counts as missing and is printed
    // with its value.
    creatable[named.name] = hr == S_OK;
    if (std::string(named.name) == "CardFilter") card = hr == S_OK;
    std::printf("  %-28s %s", named.name, hr == S_OK ? "yes" : "missing");
    if (hr != S_OK) std::printf(" (0x%08X)", static_cast<unsigned>(hr));
    std::printf("\n");
  }
  // A need is met by any one of its classes (a recipe's second choices); the first choice names it.
  const auto first_missing = [&](const std::string& recipe) -> std::string {
    const vod::RecipeDescriptor* descriptor = vod::FindRecipeDescriptor(recipe);
    if (!descriptor) return "(no recipe)";
    for (const vod::ClassNeed& need : descriptor->needs) {
      bool met = false;
      // Indexing the map adds false for a name that was never tried, so such a class counts as
      // missing.
      for (const CLSID* choice : need.any_of) met = met || (choice && creatable[vod::ClassRoleName(*choice)]);
      if (!met) return vod::ClassRoleName(*need.any_of.front());
    }
    return "";
  };
  std::printf("recipes (this machine is running in: %s mode):\n", card ? "card" : "soft");
  bool all_play = true;
  for (int kind = VOD_KIND_OTHER; kind <= VOD_KIND_MKV; ++kind) {
    for (const vod::DriverMode mode : {vod::DriverMode::Soft, vod::DriverMode::Card}) {
      // Program streams (the kinds up to Dat) in card mode have one recipe per MPEG output mode.
      const bool per_output = mode == vod::DriverMode::Card && kind <= VOD_KIND_DAT;
      // Without separate outputs the first and last values are equal, so the loop below runs once.
      const int last_output = per_output ? VOD_MPEG_CARD_DIRECTSOUND : VOD_MPEG_CARD_DIRECT;
      for (int output = VOD_MPEG_CARD_DIRECT; output <= last_output; ++output) {
        const std::string recipe =
            vod::ChooseRecipe(static_cast<vod::MediaKind>(kind), mode, output).name;
        const std::string missing = first_missing(recipe);
        // Both modes are printed, but only the one in use affects the result: on a soft-mode
        // machine a card recipe that cannot be built is listed and all_play stays true. In card
        // mode every output variant of a program stream has to be buildable.
        const bool used = (mode == vod::DriverMode::Card) == card;
        if (used && !missing.empty()) all_play = false;
        std::printf("  %-5s %-4s %-26s %s\n", KindName(kind), mode == vod::DriverMode::Card ? "card" : "soft",
                    (recipe + (per_output ? " (mode " + std::to_string(output) + ")" : "")).c_str(),
                    missing.empty() ? "can be built" : ("cannot: no " + missing).c_str());
      }
    }
  }
  const std::vector<DecoderCodings> decoders = DecodableCodings();
  if (!decoders.empty()) std::printf("codings each decoder takes on this machine:\n");
  for (const DecoderCodings& decoder : decoders) {
    std::string codings;
    for (const std::string& coding : decoder.codings) codings += (codings.empty() ? "" : ", ") + coding;
    std::printf("  %-28s %s\n", decoder.role.c_str(), codings.empty() ? "(none)" : codings.c_str());
  }
  std::printf("%s\n", all_play ? "every media kind can play here" : "some media kinds cannot play here");
  return all_play;
}

}  // namespace vodplay
