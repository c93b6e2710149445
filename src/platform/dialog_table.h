#pragma once

#include <functional>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "platform/interaction.h"

namespace platform {

// How a front end answers each kind of dialog model: a table from the model's type to its
// handler (a window's form, or a command line's answers), filled once. A handler returns
// whether the dialog was accepted; a dialog whose type the table does not hold gets no answer.
template <typename... Context>
class DialogTable {
 public:
  using Answer = std::optional<bool>;

  // The handler for dialogs of exactly the type `Dialog`; a later one for the same type
  // replaces it.
  template <typename Dialog, typename Handler>
  DialogTable& On(Handler handler) {
    static_assert(std::is_base_of_v<ModalDialog, Dialog>, "a dialog model derives from ModalDialog");
    handlers_[std::type_index(typeid(Dialog))] = [handler = std::move(handler)](ModalDialog& dialog,
                                                                               Context... context) -> Answer {
      return handler(static_cast<Dialog&>(dialog), context...);
    };
    return *this;
  }

  // The answer of the dialog's handler; nothing when the table has none for its type.
  Answer Ask(ModalDialog& dialog, Context... context) const {
    const auto found = handlers_.find(std::type_index(typeid(dialog)));
    if (found == handlers_.end()) return std::nullopt;
    return found->second(dialog, context...);
  }

  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }

 private:
  std::unordered_map<std::type_index, std::function<Answer(ModalDialog&, Context...)>> handlers_;
};

}  // namespace platform
