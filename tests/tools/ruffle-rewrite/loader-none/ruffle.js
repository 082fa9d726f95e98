// The wait for the page's audio changed its form: nothing to rewrite.
class P{async load(){if("running"!==this.audioState()&&(this.container.style.visibility="hidden",await new Promise(e=>{window.setTimeout(()=>{e()},300)}),this.container.style.visibility=""),this.unmuteAudioContext(),!this.loadedConfig||this.loadedConfig.autoplay===v.On)this.play()}}
