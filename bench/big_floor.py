#!/usr/bin/env python3
# A copy of the stand-in's sample shop with a large restaurant floor, for the
# idle measures of the order screen: TABLES dine-in tables (T-1 ...) and
# ORDERS open orders (Delivery #n and Pickup #n, each with two lines not yet
# sent to the kitchen, so no kitchen-ready alert opens over the screen) on the
# server's live carts, in place of the sample's own.
#   Usage: bench/big_floor.py OUT.json [TABLES (100)] [ORDERS (70)]
#   Then: build/tools/quillfern-backoffice --shop OUT.json --port 0
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1]
tables = int(sys.argv[2]) if len(sys.argv) > 2 else 100
orders = int(sys.argv[3]) if len(sys.argv) > 3 else 70

with open(os.path.join(here, "..", "tools", "backoffice", "sample_shop.json")) as f:
    shop = json.load(f)
res = shop["restaurant"]
admin = res["tables"][0].get("admin_id", 1) if res["tables"] else 1
res["tables"] = [{"id": i, "name": f"T-{i}", "floor_name": "Ground Floor" if i <= tables // 2 else "First Floor",
                  "admin_id": admin} for i in range(1, tables + 1)]
line = {"id": 103, "name": "Veg Biryani", "sku": "VEG-MAIN", "price": 250.0, "base_price": 220.0, "qty": 2,
        "sent_qty": 0, "unit": "plate", "variant": "base", "notes": "", "added_by": "Ravi Kumar"}
naan = dict(line, id=106, name="Butter Naan", sku="VEG-BREAD", price=55.0, base_price=55.0, qty=3, sent_qty=0)
carts = {}
for n in range(1, orders + 1):
    kind = "Delivery" if n % 2 else "Pickup"
    carts[f"{kind} #{(n + 1) // 2}"] = [line, naan]
res["live_carts"] = carts
with open(out, "w") as f:
    json.dump(shop, f)
