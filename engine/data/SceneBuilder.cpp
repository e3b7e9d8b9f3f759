// Building game objects from checked specs: every object and component is
// made first, then the fields are set, so that references may point at
// objects made later.
#include <unordered_map>

#include "engine/data/SceneFilesInternal.h"

namespace cb {

using namespace scenefiles_detail;

namespace {

using BuiltMap = std::unordered_map<const NodeSpec*, GameObject*>;

// Turns checked specs into live objects in two walks over the same tree, which share one map from
// each spec to the object made from it. buildNode makes the dormant objects, parent before child,
// and fills the map. bindNode then sets the component fields, and toFieldValue looks up each
// referenced object in the map. All roots must pass through the first walk before the second
// begins, or a reference to a later root would come out empty.
GameObject& buildNode(World& world, const NodeSpec& desc, GameObject* parent, BuiltMap& map) {
    GameObject& o = world.createDormant(desc.name, parent);
    map[&desc] = &o;
    if (desc.hasTag) o.setTag(desc.tag);
    o.setActive(desc.active);
    if (desc.position) o.transform().setLocalPosition(*desc.position);
    if (desc.rotation) o.transform().setLocalEulerAngles(*desc.rotation);
    if (desc.scale) o.transform().setLocalScale(*desc.scale);
    for (const ComponentSpec& c : desc.components) o.addComponent(*c.info).setEnabled(c.enabled);
    for (auto& ch : desc.children) buildNode(world, *ch, &o, map);
    return o;
}

FieldValue toFieldValue(World& world, const ValueSpec& v, const BuiltMap& map) {
    FieldValue out = v.literal;
    GameObject* target = nullptr;
    if (v.target) {
        // A target that is not in the map raises no error: target stays null and the reference
        // fields of the literal are left as they were.
        auto it = map.find(v.target);
        if (it != map.end()) target = it->second;
    }
    switch (v.type->kind) {
        case FieldKind::Object:
            if (target) out.object = target->ref();
            break;
        case FieldKind::Component:
            if (target) {
                out.object = target->ref();
                out.component = v.type->findOn(*target);
            }
            break;
        case FieldKind::Call:
            if (target) out.call.object = target->ref();
            break;
        case FieldKind::Template:
            out.tmpl = v.tmpl.lock();
            break;
        case FieldKind::List:
            for (const ValueSpec& e : v.list) out.list.push_back(toFieldValue(world, e, map));
            break;
        default: break;
    }
    return out;
}

void bindNode(World& world, const NodeSpec& desc, const BuiltMap& map) {
    GameObject* o = map.at(&desc);
    for (std::size_t i = 0; i < desc.components.size(); ++i) {
        // Specs and live components are matched by position, so component i of the object must be
        // the one buildNode added for spec i. Adding them in another order would set fields on the
        // wrong component.
        Component& c = *o->components()[i];
        for (const FieldSpec& f : desc.components[i].fields) f.info->set(c, toFieldValue(world, f.value, map));
    }
    for (auto& ch : desc.children) bindNode(world, *ch, map);
}

}  // namespace

GameObject& TemplateImpl::build(World& world, GameObject* parent) const {
    BuiltMap map;
    GameObject& root = buildNode(world, *this->root(), parent, map);
    bindNode(world, *this->root(), map);
    return root;
}

std::vector<GameObject*> SceneImpl::build(World& world) const {
    BuiltMap map;
    std::vector<GameObject*> roots;
    for (auto& r : virtualRoot->children) roots.push_back(&buildNode(world, *r, nullptr, map));
    for (auto& r : virtualRoot->children) bindNode(world, *r, map);
    return roots;
}

}  // namespace cb
