// A stand-in for Ruffle's page-side script: the wait for the page's audio once.
class P{async load(){const a=1;if("running"!==this.audioState()&&(this.container.style.visibility="hidden",await new Promise(e=>{window.setTimeout(()=>{e()},200)}),this.container.style.visibility=""),this.unmuteAudioContext(),!this.loadedConfig||this.loadedConfig.autoplay===v.On)this.play()}}
