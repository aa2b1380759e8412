/*
 * Looks up text properties by a linear search over one table, ignoring case, so the first matching
 * entry wins. The name look-ups hand back the table's own spelling or nothing, while reading and
 * writing share a search that throws when the pair is absent.
 */
#include "FormWindow.h"

#include "Exceptions.h"
#include "Text.h"

namespace folian::settings {

// A component is known only through its properties, so one without an entry in the table is not
// found.
std::optional<std::string> PublishedTexts::FindComponent(std::string_view name) const {
  for (const TextProperty& p : properties_) {
    if (SameText(p.component, name)) return p.component;
  }
  return std::nullopt;
}

std::optional<std::string> PublishedTexts::FindProperty(std::string_view component, std::string_view property) const {
  for (const TextProperty& p : properties_) {
    if (SameText(p.component, component) && SameText(p.property, property)) return p.property;
  }
  return std::nullopt;
}

const TextProperty& PublishedTexts::Find(std::string_view component, std::string_view property) const {
  for (const TextProperty& p : properties_) {
    if (SameText(p.component, component) && SameText(p.property, property)) return p;
  }
  throw folian::Exception("Property " + std::string(component) + "." + std::string(property) + " does not exist");
}

std::string PublishedTexts::Get(std::string_view component, std::string_view property) const {
  return Find(component, property).get();
}

void PublishedTexts::Set(std::string_view component, std::string_view property, const std::string& text) const {
  Find(component, property).set(text);
}

}  // namespace folian::settings
